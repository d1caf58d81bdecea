// SPDX-License-Identifier: GPL-3.0-or-later
// Sketches run headless as a teacher runs them: one batch of velorin-cli builds them all
// (--jobs at a time, into a cache kept in the build tree), then each runs alone for a few
// seconds of board time, several at a time, and its output is compared with the board's.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct Course
{
    QString cle;       // the row's name
    QString croquis;   // sketch folder
    QString duree;     // board time (velorin-cli's --timeout)
    QStringList options; // more velorin-cli options (--scenario FILE, --core 2...)
};

struct Issue
{
    int code = -1;        // velorin-cli's exit code; -1 when it did not end by itself
    QByteArray serie;     // UART0
    QByteArray console;   // what the firmware wrote on its own standard output (lines)
    QByteArray messages;  // velorin-cli's own lines
    double murS = 0.0;    // wall time of the run
};

class LanceurCroquis
{
public:
    // cache: the folder velorin-cli builds into (kept between runs of the test).
    explicit LanceurCroquis(const QString &cache);

    // Builds every sketch in one batch, `jobs` at a time; returns the command's lines.
    QByteArray compile(const QStringList &croquis, int jobs) const;
    // Runs each course, `jobs` at a time; results by key.
    QHash<QString, Issue> execute(const QList<Course> &courses, int jobs) const;

    // Each pattern (a regular expression) matches a line of `texte`, in order; else names
    // the first that does not.
    static bool lignesDansLOrdre(const QByteArray &texte, const QStringList &motifs, QString *manque);
    // The end of a text for a failure message.
    static QByteArray fin(const QByteArray &texte, int octets = 600);

private:
    QString dossierCache;
};
