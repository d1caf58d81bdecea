// SPDX-License-Identifier: GPL-3.0-or-later
#include "resultat.h"

#include "console.h"
#include "optionsexecution.h"

#include <QFile>
#include <QJsonDocument>
#include <QStringList>

namespace {

QByteArray champCsv(const QString &texte)
{
    QByteArray t = texte.toUtf8();
    if (t.contains(',') || t.contains('"') || t.contains('\n') || t.contains('\r'))
        t = '"' + t.replace("\"", "\"\"") + '"';
    return t;
}

// The command's own message in a child's standard error, else the last line it wrote.
QString messageEnfant(const QString &erreurs)
{
    QFile e(erreurs);
    QString texte;
    if (e.open(QIODevice::ReadOnly)) {
        const QStringList lignes
            = QString::fromLocal8Bit(e.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &ligne : lignes) {
            if (ligne.startsWith(QLatin1String("velorin-cli: ")))
                texte = ligne.mid(13);
        }
        if (texte.isEmpty() && !lignes.isEmpty())
            texte = lignes.last();
    }
    return texte;
}

Resultat depuisRapport(const QString &firmware, const QJsonObject &r, int code)
{
    Resultat l;
    l.firmware = firmware;
    l.rapport = r;
    l.code = r.value(QStringLiteral("exit_code")).toInt(code);
    l.resultat = r.value(QStringLiteral("result")).toString();
    l.message = r.value(QStringLiteral("message")).toString();
    l.simuleS = r.value(QStringLiteral("simulated_s")).toDouble();
    l.murS = r.value(QStringLiteral("wall_s")).toDouble();
    const QJsonObject s = r.value(QStringLiteral("score")).toObject();
    if (!s.isEmpty()) {
        l.distanceMm = s.value(QStringLiteral("distance_mm")).toDouble();
        l.ecartMaxMm = s.value(QStringLiteral("max_deviation_mm")).toDouble();
        l.arriveeS = s.value(QStringLiteral("finish_after_jack_s")).toDouble(-1);
    }
    l.etape = r.value(QStringLiteral("failed_step")).toObject().value(QStringLiteral("step")).toString();
    l.finSerie = r.value(QStringLiteral("serial_tail")).toString().toUtf8();
    return l;
}

} // namespace

JunitCase Resultat::casJunit() const
{
    JunitCase c;
    c.name = firmware;
    c.timeS = simuleS;
    c.result = code == Reussi ? JunitCase::Result::Passed
        : code == Echoue      ? JunitCase::Result::Failed
                              : JunitCase::Result::Error;
    c.message = message;
    c.step = etape;
    c.serialTail = finSerie;
    return c;
}

QByteArray Resultat::enTeteCsv()
{
    return "firmware,resultat,code,temps_s,arrivee_s,distance_mm,ecart_max_mm,etape,message\n";
}

QByteArray Resultat::ligneCsv() const
{
    const auto valeur = [](double v, int d) {
        return v < 0 ? QByteArray() : Console::nombre(v, d);
    };
    return champCsv(firmware) + ',' + resultat.toUtf8() + ',' + QByteArray::number(code) + ','
        + Console::nombre(simuleS) + ',' + valeur(arriveeS, 3) + ',' + valeur(distanceMm, 1) + ','
        + valeur(ecartMaxMm, 1) + ',' + champCsv(etape) + ',' + champCsv(message) + '\n';
}

QString Resultat::mot(int code)
{
    return code == Reussi ? QStringLiteral("REUSSI")
        : code == Echoue  ? QStringLiteral("ECHOUE")
                          : QStringLiteral("ERREUR");
}

Resultat Resultat::depuisRapport(const QJsonObject &r)
{
    return ::depuisRapport(r.value(QStringLiteral("firmware")).toString(), r, ErreurFirmware);
}

Resultat Resultat::enfant(const QString &firmware, const QString &rapport, const QString &erreurs, int code,
                          bool brutal, bool bloque, double limiteMurS)
{
    QFile f(rapport);
    const QJsonDocument d
        = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
    if (!bloque && !brutal && d.isObject())
        return ::depuisRapport(firmware, d.object(), code);
    const QString texte = messageEnfant(erreurs);
    Resultat l;
    l.firmware = firmware;
    l.code = code == ErreurUsage || code == ErreurCompilation ? code : ErreurFirmware;
    l.resultat = QStringLiteral("error");
    l.message = bloque ? QStringLiteral("bloque: arrete apres %1 s de temps reel").arg(limiteMurS, 0, 'f', 0)
        : brutal       ? QStringLiteral("le processus s'est arrete brutalement")
        : texte.isEmpty() ? QStringLiteral("termine sans rapport (code %1)").arg(code)
                          : texte;
    l.rapport.insert(QStringLiteral("firmware"), firmware);
    l.rapport.insert(QStringLiteral("result"), l.resultat);
    l.rapport.insert(QStringLiteral("message"), l.message);
    l.rapport.insert(QStringLiteral("exit_code"), l.code);
    return l;
}
