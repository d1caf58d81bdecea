// SPDX-License-Identifier: GPL-3.0-or-later
#include "resultat.h"

#include "console.h"
#include "optionsexecution.h"
#include "retour.h"
#include "statistiquesclasse.h"

#include <QFile>
#include <QJsonDocument>
#include <QStringList>

namespace {

// The command's own message in a child's standard error, else the last line it wrote.
QString messageEnfant(const QString &erreurs)
{
    QFile e(erreurs);
    QString texte;
    // When the file cannot be opened the text stays empty, and enfant then falls back on the exit
    // code for its message.
    if (e.open(QIODevice::ReadOnly)) {
        const QStringList lignes
            = QString::fromLocal8Bit(e.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &ligne : lignes) {
            // The last line carrying the command's prefix wins; the 13 characters cut are exactly
            // that prefix, so "velorin-cli: piste introuvable" gives "piste introuvable".
            if (ligne.startsWith(QLatin1String("velorin-cli: ")))
                texte = ligne.mid(13);
        }
        // Without a prefixed line, the last non-empty line stands for the message; empty lines
        // were already dropped by the split.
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
    // The code passed in is only a fallback: the report's own exit_code wins whenever the report
    // has one.
    l.code = r.value(QStringLiteral("exit_code")).toInt(code);
    l.resultat = r.value(QStringLiteral("result")).toString();
    l.message = r.value(QStringLiteral("message")).toString();
    l.simuleS = r.value(QStringLiteral("simulated_s")).toDouble();
    l.murS = r.value(QStringLiteral("wall_s")).toDouble();
    const QJsonObject s = r.value(QStringLiteral("score")).toObject();
    // Without a score object, distance and deviation keep -1 (no robot) and the finish keeps -1
    // (not finished); inside a score, a missing finish time also stays -1.
    if (!s.isEmpty()) {
        l.distanceMm = s.value(QStringLiteral("distance_mm")).toDouble();
        l.ecartMaxMm = s.value(QStringLiteral("max_deviation_mm")).toDouble();
        l.arriveeS = s.value(QStringLiteral("finish_after_jack_s")).toDouble(-1);
    }
    // The failing step's name is the step field nested under failed_step; it is empty when the
    // report has none.
    l.etape = r.value(QStringLiteral("failed_step")).toObject().value(QStringLiteral("step")).toString();
    l.finSerie = r.value(QStringLiteral("serial_tail")).toString().toUtf8();
    // Points are read only when the report carries points_max, so a run without graded steps keeps
    // -1 and textePoints stays empty.
    if (r.contains(QStringLiteral("points_max"))) {
        l.points = r.value(QStringLiteral("points")).toDouble();
        l.pointsMax = r.value(QStringLiteral("points_max")).toDouble();
    }
    l.etapes = r.value(QStringLiteral("steps")).toArray();
    // Step-by-step grading follows either from points being present or from the scenario's mode
    // being note; casJunit then emits one case per step.
    l.parEtape = r.contains(QStringLiteral("points_max"))
        || r.value(QStringLiteral("mode")).toString() == QLatin1String("note");
    return l;
}

} // namespace

namespace {

// A step's test case: named by its line, kind and label, grouped under the firmware.
// debutS: when the step began (the previous step's end).
JunitCase casEtape(const Resultat &l, const QJsonObject &e, double &debutS)
{
    JunitCase c;
    const QString label = e.value(QStringLiteral("label")).toString();
    c.step = QStringLiteral("%1 (ligne %2)")
                 .arg(e.value(QStringLiteral("step")).toString())
                 .arg(e.value(QStringLiteral("line")).toInt());
    c.name = label.isEmpty() ? c.step : QStringLiteral("%1 - %2").arg(c.step, label);
    c.classname = l.firmware;
    const double finS = e.value(QStringLiteral("at_s")).toDouble(-1);
    // A step without at_s keeps the case's default time and leaves debutS where it was, so the
    // next timed step covers both. Steps ending at 1.5 s and 4.0 s give 1.5 s and 2.5 s; qMax
    // keeps a time going backwards at 0.
    if (finS >= 0) {
        c.timeS = qMax(0.0, finS - debutS);
        debutS = finS;
    }
    const QString resultat = e.value(QStringLiteral("result")).toString();
    const QString vu = e.value(QStringLiteral("seen")).toString();
    // Only echoue and reussi are told apart; any other result, including a missing one, is
    // reported as skipped.
    if (resultat == QLatin1String("echoue")) {
        // A step ended by a firmware fault is an error of the run, not a wrong answer.
        c.result = l.code == ErreurFirmware && l.etape == c.step ? JunitCase::Result::Error
                                                                 : JunitCase::Result::Failed;
        const QString attendu = e.value(QStringLiteral("expected")).toString();
        // With no expected value, the message is only what was seen.
        c.message = attendu.isEmpty() ? vu : QStringLiteral("attendu %1; vu %2").arg(attendu, vu);
        // The serial output once, with the step the run names.
        if (l.etape == c.step)
            c.serialTail = l.finSerie;
    } else if (resultat != QLatin1String("reussi")) {
        c.result = JunitCase::Result::Skipped;
        c.message = vu.isEmpty() ? QStringLiteral("non execute") : QStringLiteral("non execute: %1").arg(vu);
    }
    // Points go into the case's properties only for steps that carry points_max.
    if (e.contains(QStringLiteral("points_max"))) {
        c.properties.append(
            { QStringLiteral("points"), RetourEleve::points(e.value(QStringLiteral("points")).toDouble()) });
        c.properties.append({ QStringLiteral("points_max"),
                              RetourEleve::points(e.value(QStringLiteral("points_max")).toDouble()) });
    }
    return c;
}

} // namespace

QString Resultat::textePoints(const Resultat &r)
{
    // pointsMax stays -1 unless depuisRapport found points_max, so -1 marks a run with no graded
    // step.
    if (r.pointsMax < 0)
        return QString();
    return QStringLiteral("%1/%2").arg(RetourEleve::points(r.points), RetourEleve::points(r.pointsMax));
}

QList<JunitCase> Resultat::casJunit() const
{
    // Per-step cases need both parEtape and a non-empty step list; otherwise a single case covers
    // the whole firmware, timed with its simulated seconds.
    if (parEtape && !etapes.isEmpty()) {
        QList<JunitCase> cas;
        double debutS = 0;
        for (const QJsonValue &e : etapes)
            cas.append(casEtape(*this, e.toObject(), debutS));
        return cas;
    }
    JunitCase c;
    c.name = firmware;
    c.timeS = simuleS;
    // Exit 0 passes and 1 fails; any other code (usage, firmware, compilation) becomes a JUnit
    // error.
    c.result = code == Reussi ? JunitCase::Result::Passed
        : code == Echoue      ? JunitCase::Result::Failed
                              : JunitCase::Result::Error;
    c.message = message;
    c.step = etape;
    c.serialTail = finSerie;
    return { c };
}

QByteArray Resultat::enTeteCsv(bool excel)
{
    // Columns are in the same order as ligneCsv's fields; for spreadsheets every comma becomes a
    // semicolon and Csv::entete supplies what goes before the header.
    QByteArray t = "firmware,resultat,code,temps_s,arrivee_s,distance_mm,ecart_max_mm,etape,message,"
                   "points,points_max,remarque\n";
    return Csv::entete(excel) + (excel ? t.replace(',', ';') : t);
}

QByteArray Resultat::ligneCsv(bool excel) const
{
    // Negative points (-1: none) give an empty cell; for spreadsheets the dot in the points' text
    // is replaced by a decimal comma.
    const auto enPoints = [excel](double p) {
        QByteArray t = p < 0 ? QByteArray() : RetourEleve::points(p).toUtf8();
        return excel ? t.replace('.', ',') : t;
    };
    // The -1 markers for no robot or not finished become empty cells; d is the number of decimals
    // written.
    const auto valeur = [excel](double v, int d) {
        return v < 0 ? QByteArray() : Csv::nombre(v, d, excel);
    };
    // Text fields go through Csv::champ while the result word and the code are written as they
    // are; the order matches enTeteCsv.
    const QByteArrayList champs = { Csv::champ(firmware, excel),
                                       resultat.toUtf8(),
                                       QByteArray::number(code),
                                       Csv::nombre(simuleS, 3, excel),
                                       valeur(arriveeS, 3),
                                       valeur(distanceMm, 1),
                                       valeur(ecartMaxMm, 1),
                                       Csv::champ(etape, excel),
                                       Csv::champ(message, excel),
                                       enPoints(points),
                                       enPoints(pointsMax),
                                       Csv::champ(remarque(), excel) };
    return champs.join(Csv::separateur(excel)) + '\n';
}

QString Resultat::motTableau() const
{
    return rapport.value(QStringLiteral("reason")).toString() == QLatin1String("absent") ? QStringLiteral("ABSENT")
                                                                                          : mot(code);
}

QString Resultat::remarque() const
{
    QStringList r;
    // Both notes can appear together, joined as "absent, en double : x".
    if (rapport.value(QStringLiteral("reason")).toString() == QLatin1String("absent"))
        r << QStringLiteral("absent");
    if (rapport.contains(QStringLiteral("duplicate_of")))
        r << QStringLiteral("en double : %1").arg(rapport.value(QStringLiteral("duplicate_of")).toString());
    return r.join(QStringLiteral(", "));
}

Resultat Resultat::absent(const QString &dossier)
{
    Resultat l;
    // Named after the folder itself, as a sketch folder is.
    l.firmware = dossier.endsWith(QLatin1Char('/')) ? dossier : dossier + QLatin1Char('/');
    // Exit code 1, so mot gives ECHOUE while motTableau shows ABSENT through the report's reason.
    l.code = Echoue;
    l.resultat = QStringLiteral("failed");
    l.message = QStringLiteral("absent : aucun croquis dans ce dossier (ni .ino ni platformio.ini)");
    // The report is filled so that motTableau, remarque and depuisRapport, when batch parts are
    // joined, read the same fields as they would in a real run's report.
    l.rapport.insert(QStringLiteral("firmware"), l.firmware);
    l.rapport.insert(QStringLiteral("result"), l.resultat);
    l.rapport.insert(QStringLiteral("reason"), QStringLiteral("absent"));
    l.rapport.insert(QStringLiteral("message"), l.message);
    l.rapport.insert(QStringLiteral("exit_code"), l.code);
    return l;
}

QString Resultat::mot(int code)
{
    return code == Reussi ? QStringLiteral("REUSSI")
        : code == Echoue  ? QStringLiteral("ECHOUE")
                          : QStringLiteral("ERREUR");
}

Resultat Resultat::depuisRapport(const QJsonObject &r)
{
    // The firmware name comes from the report itself; a report without exit_code counts as a
    // firmware error (3).
    return ::depuisRapport(r.value(QStringLiteral("firmware")).toString(), r, ErreurFirmware);
}

Resultat Resultat::enfant(const QString &firmware, const QString &rapport, const QString &erreurs, int code,
                          bool brutal, bool bloque, double limiteMurS)
{
    QFile f(rapport);
    const QJsonDocument d
        = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
    // The report of a crashed or stopped child is ignored even when it parses.
    if (!bloque && !brutal && d.isObject())
        return ::depuisRapport(firmware, d.object(), code);
    const QString texte = messageEnfant(erreurs);
    Resultat l;
    l.firmware = firmware;
    // Usage and compilation codes are kept; any other exit, even 0 or 1 without a report, becomes
    // 3.
    l.code = code == ErreurUsage || code == ErreurCompilation ? code : ErreurFirmware;
    l.resultat = QStringLiteral("error");
    // The stop takes precedence over the crash, and the crash over the stderr text. A limiteMurS
    // of 59.6 shows "arrete apres 60 s".
    l.message = bloque ? QStringLiteral("bloque: arrete apres %1 s de temps reel").arg(limiteMurS, 0, 'f', 0)
        : brutal       ? QStringLiteral("le processus s'est arrete brutalement")
        : texte.isEmpty() ? QStringLiteral("termine sans rapport (code %1)").arg(code)
                          : texte;
    // A minimal report, so that the batch report holds this row like any other.
    l.rapport.insert(QStringLiteral("firmware"), firmware);
    l.rapport.insert(QStringLiteral("result"), l.resultat);
    l.rapport.insert(QStringLiteral("message"), l.message);
    l.rapport.insert(QStringLiteral("exit_code"), l.code);
    return l;
}
