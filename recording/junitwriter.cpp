// SPDX-License-Identifier: GPL-3.0-or-later
#include "junitwriter.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamWriter>

namespace {

QString secondes(double s)
{
    return QString::number(s, 'f', 3);
}

} // namespace

QString JunitWriter::xmlSafe(const QString &text)
{
    QString r;
    r.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            r.append(c);
            r.append(text.at(++i));
        } else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || c.isSurrogate() || u == 0xFFFE
                   || u == 0xFFFF) {
            r.append(QChar(0xFFFD));
        } else {
            r.append(c);
        }
    }
    return r;
}

QString JunitWriter::xmlSafe(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    return xmlSafe(QString(utf8(bytes)));
}

QByteArray JunitWriter::tail(const QByteArray &log, int maxLines, int maxBytes)
{
    qsizetype debut = qMax<qsizetype>(0, log.size() - maxBytes);
    qsizetype pos = log.size();
    if (pos > 0 && log.at(pos - 1) == '\n')
        --pos;
    for (int n = 0; n < maxLines && pos > debut; ++n) {
        const qsizetype nl = log.lastIndexOf('\n', pos - 1);
        if (nl < 0) {
            pos = 0;
            break;
        }
        pos = nl;
    }
    if (pos > 0 && log.at(pos) == '\n')
        ++pos;
    debut = qMax(debut, pos);
    // Do not start inside a UTF-8 sequence.
    while (debut < log.size() && (uchar(log.at(debut)) & 0xC0) == 0x80)
        ++debut;
    return log.mid(debut);
}

QByteArray JunitWriter::toXml(const QString &suite, const QList<JunitCase> &cases)
{
    int echecs = 0, erreurs = 0, sautes = 0;
    double total = 0;
    for (const JunitCase &c : cases) {
        echecs += c.result == JunitCase::Result::Failed;
        erreurs += c.result == JunitCase::Result::Error;
        sautes += c.result == JunitCase::Result::Skipped;
        total += c.timeS;
    }
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const auto compte = [&] {
        w.writeAttribute(QStringLiteral("name"), xmlSafe(suite));
        w.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
        w.writeAttribute(QStringLiteral("failures"), QString::number(echecs));
        w.writeAttribute(QStringLiteral("errors"), QString::number(erreurs));
        w.writeAttribute(QStringLiteral("skipped"), QString::number(sautes));
        w.writeAttribute(QStringLiteral("time"), secondes(total));
    };
    w.writeStartElement(QStringLiteral("testsuites"));
    compte();
    w.writeStartElement(QStringLiteral("testsuite"));
    compte();
    for (const JunitCase &c : cases) {
        w.writeStartElement(QStringLiteral("testcase"));
        w.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
        w.writeAttribute(QStringLiteral("classname"), xmlSafe(c.classname.isEmpty() ? suite : c.classname));
        w.writeAttribute(QStringLiteral("time"), secondes(c.timeS));
        if (!c.properties.isEmpty()) {
            w.writeStartElement(QStringLiteral("properties"));
            for (const auto &[nom, valeur] : c.properties) {
                w.writeStartElement(QStringLiteral("property"));
                w.writeAttribute(QStringLiteral("name"), xmlSafe(nom));
                w.writeAttribute(QStringLiteral("value"), xmlSafe(valeur));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        const QString journal = xmlSafe(c.serialTail);
        if (c.result == JunitCase::Result::Failed || c.result == JunitCase::Result::Error) {
            const bool echec = c.result == JunitCase::Result::Failed;
            w.writeStartElement(echec ? QStringLiteral("failure") : QStringLiteral("error"));
            w.writeAttribute(QStringLiteral("message"), xmlSafe(c.message));
            w.writeAttribute(QStringLiteral("type"), c.step.isEmpty() ? QStringLiteral("run") : xmlSafe(c.step));
            QString corps = xmlSafe(c.message);
            if (!c.step.isEmpty())
                corps = xmlSafe(c.step) + QStringLiteral(": ") + corps;
            corps += QStringLiteral("\n--- fin du journal serie ---\n") + journal;
            w.writeCharacters(corps);
            w.writeEndElement();
        } else if (c.result == JunitCase::Result::Skipped) {
            w.writeStartElement(QStringLiteral("skipped"));
            w.writeAttribute(QStringLiteral("message"), xmlSafe(c.message));
            w.writeEndElement();
        }
        if (!journal.isEmpty())
            w.writeTextElement(QStringLiteral("system-out"), journal);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool JunitWriter::write(const QString &fileName, const QString &suite, const QList<JunitCase> &cases,
                        QString *error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(toXml(suite, cases)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("impossible d'ecrire %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
