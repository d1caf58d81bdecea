// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Result of one firmware's run, as one test case of a JUnit report.
struct JunitCase
{
    enum class Result { Passed, Failed, Error, Skipped };

    QString name;        // the firmware
    double timeS = 0;    // simulated seconds
    Result result = Result::Passed;
    QString message;     // one line: the failing step, what was expected and seen
    QString step;        // the failing step as "wait-serial (ligne 12)"
    QByteArray serialTail;  // last bytes of the serial log
    QString classname; // empty: the suite's name
    QList<QPair<QString, QString>> properties; // name, value (a step's points)
};

// Writes JUnit XML as CI servers read it: one suite (the scenario) of test cases.
class JunitWriter
{
public:
    static QByteArray toXml(const QString &suite, const QList<JunitCase> &cases);
    // Writes atomically; false with a French message on failure.
    static bool write(const QString &fileName, const QString &suite, const QList<JunitCase> &cases,
                      QString *error);
    // The end of a serial log: at most maxLines lines and maxBytes bytes.
    static QByteArray tail(const QByteArray &log, int maxLines = 20, int maxBytes = 4096);
    // Text safe for XML 1.0: invalid UTF-8 and control characters (but tab and
    // line feeds) become U+FFFD.
    static QString xmlSafe(const QByteArray &bytes);
    static QString xmlSafe(const QString &text);
};
