// SPDX-License-Identifier: GPL-3.0-or-later
#include "retour.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

QString dec(double v, int decimales)
{
    return QString::number(v, 'f', decimales);
}

QString guillemets(const QString &texte)
{
    return QStringLiteral("« %1 »").arg(texte);
}

QString pointsEtape(const QJsonObject &e)
{
    if (!e.contains(QStringLiteral("points_max")))
        return QString();
    return QStringLiteral(" — %1/%2")
        .arg(RetourEleve::points(e.value(QStringLiteral("points")).toDouble()),
             RetourEleve::points(e.value(QStringLiteral("points_max")).toDouble()));
}

QString nomEtape(const QJsonObject &e)
{
    const QString label = e.value(QStringLiteral("label")).toString().trimmed();
    if (!label.isEmpty())
        return label;
    const QString etape = e.value(QStringLiteral("step")).toString();
    const int ligne = e.value(QStringLiteral("line")).toInt();
    return ligne > 0 && !etape.contains(QLatin1String("(ligne"))
        ? QStringLiteral("%1 (ligne %2)").arg(etape).arg(ligne)
        : etape;
}

// "3,0", "2,75": seconds as a French text, one to three decimals.
QString secondesFr(double s)
{
    QString t = QString::number(s, 'f', 3);
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 2)
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

// "« A »", "« A » et « B »", "« A », « B » et « C »".
QString enumeration(const QStringList &noms)
{
    QStringList g;
    for (const QString &n : noms)
        g << guillemets(n);
    if (g.size() < 2)
        return g.join(QString());
    const QString dernier = g.takeLast();
    return QStringLiteral("%1 et %2").arg(g.join(QStringLiteral(", ")), dernier);
}

QString ligneEtape(const QJsonObject &e)
{
    const QString resultat = e.value(QStringLiteral("result")).toString();
    QString etat;
    if (resultat == QLatin1String("reussi"))
        etat = QStringLiteral("réussi");
    else if (resultat == QLatin1String("echoue") && e.value(QStringLiteral("expected")).toString().isEmpty())
        etat = QStringLiteral("échouée : %1").arg(e.value(QStringLiteral("seen")).toString());
    else if (resultat == QLatin1String("echoue"))
        etat = QStringLiteral("%1 attendu, vu %2")
                   .arg(guillemets(e.value(QStringLiteral("expected")).toString()),
                        guillemets(e.value(QStringLiteral("seen")).toString()));
    else
        etat = QStringLiteral("non exécutée");
    // Said of the checks and waits a student reads about, not of the scenario's own actions.
    const QString genre = e.value(QStringLiteral("step")).toString();
    const QString retard = RetourEleve::retard(e);
    if (!retard.isEmpty() && (genre.startsWith(QLatin1String("expect-")) || genre.startsWith(QLatin1String("wait-"))
                              || genre == QLatin1String("snapshot")))
        etat += QStringLiteral(" (%1)").arg(retard);
    return QStringLiteral("- %1 : %2%3").arg(nomEtape(e), etat, pointsEtape(e));
}

QString robotEnMots(const QJsonObject &s)
{
    QStringList phrases;
    phrases << QStringLiteral("%1 mm parcourus le long de la ligne")
                   .arg(dec(s.value(QStringLiteral("distance_mm")).toDouble(), 0));
    const double arrivee = s.value(QStringLiteral("finish_after_jack_s")).toDouble(-1);
    phrases << (arrivee >= 0 ? QStringLiteral("arrivé %1 s après le retrait du jack").arg(dec(arrivee, 2))
                             : QStringLiteral("pas arrivé (le fin de course ne s'est pas fermé)"));
    phrases << QStringLiteral("écart maximal au scotch %1 mm (moyen %2 mm)")
                   .arg(dec(s.value(QStringLiteral("max_deviation_mm")).toDouble(), 1),
                        dec(s.value(QStringLiteral("rms_deviation_mm")).toDouble(), 1));
    const double horsLigne = s.value(QStringLiteral("off_line_s")).toDouble();
    phrases << (horsLigne > 0 ? QStringLiteral("%1 s sans scotch sous les capteurs").arg(dec(horsLigne, 2))
                              : QStringLiteral("jamais sorti du scotch"));
    const int marqueurs = s.value(QStringLiteral("markers_crossed")).toInt();
    phrases << (marqueurs > 1 ? QStringLiteral("%1 marqueurs franchis").arg(marqueurs)
                              : QStringLiteral("%1 marqueur franchi").arg(marqueurs));
    const int obstacles = s.value(QStringLiteral("obstacles_touched")).toInt();
    phrases << (obstacles == 0       ? QStringLiteral("aucun obstacle touché")
                    : obstacles == 1 ? QStringLiteral("1 obstacle touché")
                                     : QStringLiteral("%1 obstacles touchés").arg(obstacles));
    if (s.contains(QStringLiteral("battery_used_percent")))
        phrases << QStringLiteral("%1 % de la batterie utilisés")
                       .arg(dec(s.value(QStringLiteral("battery_used_percent")).toDouble(), 1));
    return QStringLiteral("Robot : %1.").arg(phrases.join(QStringLiteral(", ")));
}

// The step running when the firmware stopped: the failing step (by its name in the list),
// the last failed step of the list (graded runs go on after a failure), or the one the
// message names.
QString etapeDeLArret(const QJsonObject &r)
{
    const QJsonObject echec = r.value(QStringLiteral("failed_step")).toObject();
    const QJsonArray etapes = r.value(QStringLiteral("steps")).toArray();
    for (qsizetype i = etapes.size() - 1; i >= 0; --i) {
        const QJsonObject e = etapes.at(i).toObject();
        if (e.value(QStringLiteral("result")).toString() != QLatin1String("echoue"))
            continue;
        if (echec.isEmpty() || e.value(QStringLiteral("line")) == echec.value(QStringLiteral("line")))
            return nomEtape(e);
    }
    if (!echec.isEmpty())
        return nomEtape(echec);
    static const QRegularExpression pendant(QStringLiteral("pendant l'etape (.+)$"));
    const QRegularExpressionMatch m = pendant.match(r.value(QStringLiteral("message")).toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString arret(const QJsonObject &r)
{
    const QString raison = r.value(QStringLiteral("reason")).toString();
    const QString etape = etapeDeLArret(r);
    const QString ou = etape.isEmpty() ? QString() : QStringLiteral(" pendant l'étape %1").arg(etape);
    const QString panique = RetourEleve::panique(r.value(QStringLiteral("serial_tail")).toString());
    QStringList lignes;
    if (raison == QLatin1String("crashed") || !panique.isEmpty()) {
        lignes << QStringLiteral("Plantage%1 à %2 s.")
                      .arg(ou, dec(r.value(QStringLiteral("simulated_s")).toDouble(), 3));
        if (!panique.isEmpty())
            lignes << QStringLiteral("Message de la carte :") << panique;
    } else if (raison == QLatin1String("not_yielding")) {
        lignes << QStringLiteral("Le programme ne rend plus la main%1 : une boucle n'appelle jamais delay(), "
                                 "yield() ni aucune fonction Arduino.")
                      .arg(ou);
    } else if (r.value(QStringLiteral("result")).toString() == QLatin1String("error")) {
        lignes << QStringLiteral("Erreur%1 : %2").arg(ou, r.value(QStringLiteral("message")).toString());
    }
    // Seconds since loop() was last called, when the board's runtime tells it.
    const double loopS = r.value(QStringLiteral("loop_not_called_s")).toDouble(-1);
    if (loopS > 0)
        lignes << QStringLiteral("loop() n'est plus rappelée depuis %1 s : une boucle dans loop() ou setup() "
                                 "ne se termine pas.")
                      .arg(dec(loopS, 2));
    return lignes.join(QLatin1Char('\n'));
}

} // namespace

QString RetourEleve::retard(const QJsonObject &e)
{
    if (!e.contains(QStringLiteral("planned_s")))
        return QString();
    const QString etape = e.value(QStringLiteral("step")).toString();
    const QString fait = etape.startsWith(QLatin1String("wait-")) ? QStringLiteral("attente commencée")
        : etape.startsWith(QLatin1String("expect-")) || etape == QLatin1String("snapshot")
        ? QStringLiteral("vérifié")
        : QStringLiteral("exécutée");
    QStringList causes;
    for (const QJsonValue &c : e.value(QStringLiteral("late_because")).toArray())
        causes << c.toString();
    const bool echec = e.value(QStringLiteral("late_reason")).toString() == QLatin1String("failed");
    QString pourquoi;
    if (!causes.isEmpty())
        pourquoi = causes.size() == 1
            ? QStringLiteral(" : l'étape %1 %2").arg(enumeration(causes), echec ? QStringLiteral("a échoué avant")
                                                                             : QStringLiteral("s'est terminée après"))
            : QStringLiteral(" : les étapes %1 ont échoué avant").arg(enumeration(causes));
    return QStringLiteral("%1 à %2 s au lieu de %3 s%4")
        .arg(fait, secondesFr(e.value(QStringLiteral("started_s")).toDouble()),
             secondesFr(e.value(QStringLiteral("planned_s")).toDouble()), pourquoi);
}

QString RetourEleve::points(double p)
{
    return QString::number(std::round(p * 100) / 100, 'g', 6);
}

QString RetourEleve::nom(const QString &firmware)
{
    QStringList parties = QFileInfo(firmware).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype pio = parties.lastIndexOf(QStringLiteral(".pio"));
    if (pio >= 0)
        parties = parties.mid(0, pio);
    while (!parties.isEmpty()
           && (parties.last() == QLatin1String("build") || parties.last() == QLatin1String(".")))
        parties.removeLast();
    return parties.isEmpty() ? QFileInfo(firmware).completeBaseName() : parties.last();
}

QString RetourEleve::panique(const QString &serie)
{
    static const QRegularExpression debut(QStringLiteral("Guru Meditation|abort\\(\\)|panic|Backtrace:"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList lignes = serie.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        if (!debut.match(lignes.at(i)).hasMatch())
            continue;
        QStringList garde;
        for (qsizetype k = i; k < lignes.size() && garde.size() < 6; ++k) {
            const QString l = lignes.at(k).trimmed();
            if (l.startsWith(QLatin1String("Rebooting")))
                break;
            if (!l.isEmpty())
                garde << l;
            if (l.startsWith(QLatin1String("Backtrace")))
                break;
        }
        return garde.join(QLatin1Char('\n'));
    }
    return QString();
}

QString RetourEleve::texte(const QJsonObject &r)
{
    QStringList t;
    const QString firmware = r.value(QStringLiteral("firmware")).toString();
    t << QStringLiteral("Programme : %1 (%2)").arg(nom(firmware), firmware);
    if (r.contains(QStringLiteral("scenario")))
        t << QStringLiteral("Scénario : %1").arg(r.value(QStringLiteral("scenario")).toString());
    if (r.value(QStringLiteral("points_max")).toDouble() > 0)
        t << QStringLiteral("Note : %1 / %2")
                 .arg(points(r.value(QStringLiteral("points")).toDouble()),
                      points(r.value(QStringLiteral("points_max")).toDouble()));
    const QString resultat = r.value(QStringLiteral("result")).toString();
    t << QStringLiteral("Résultat : %1")
             .arg(resultat == QLatin1String("passed")       ? QStringLiteral("réussi")
                      : resultat == QLatin1String("failed") ? QStringLiteral("échoué")
                                                            : QStringLiteral("erreur"));
    const QJsonArray etapes = r.value(QStringLiteral("steps")).toArray();
    if (!etapes.isEmpty()) {
        t << QString() << QStringLiteral("Étapes :");
        for (const QJsonValue &v : etapes)
            t << ligneEtape(v.toObject());
    } else if (const QJsonObject echec = r.value(QStringLiteral("failed_step")).toObject();
               !echec.isEmpty()) {
        t << QString() << QStringLiteral("Étape échouée :");
        QJsonObject e = echec;
        e.insert(QStringLiteral("result"), QStringLiteral("echoue"));
        t << ligneEtape(e);
    } else if (resultat == QLatin1String("failed")) {
        t << r.value(QStringLiteral("message")).toString();
    }
    const QJsonObject score = r.value(QStringLiteral("score")).toObject();
    if (!score.isEmpty())
        t << QString() << robotEnMots(score);
    const QString fin = arret(r);
    if (!fin.isEmpty())
        t << QString() << fin;
    return t.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
