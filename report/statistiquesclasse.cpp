// SPDX-License-Identifier: GPL-3.0-or-later
#include "statistiquesclasse.h"

#include "retour.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

QString nomEtape(const QJsonObject &e)
{
    const QString label = e.value(QStringLiteral("label")).toString().trimmed();
    return label.isEmpty() ? QStringLiteral("%1 (ligne %2)")
                                 .arg(e.value(QStringLiteral("step")).toString())
                                 .arg(e.value(QStringLiteral("line")).toInt())
                           : label;
}

// One class per point up to 20 points (half points with the point below), else ten classes.
QList<StatistiquesClasse::Classe> classes(double pointsMax)
{
    QList<StatistiquesClasse::Classe> c;
    if (pointsMax <= 0)
        return c;
    const bool parPoint = pointsMax <= 20;
    const int n = parPoint ? int(std::floor(pointsMax)) + 1 : 10;
    const double largeur = parPoint ? 1.0 : pointsMax / 10.0;
    for (int k = 0; k < n; ++k) {
        StatistiquesClasse::Classe x;
        x.de = k * largeur;
        x.a = (k + 1) * largeur;
        x.texte = parPoint ? RetourEleve::points(x.de)
                           : QStringLiteral("%1–%2").arg(RetourEleve::points(x.de), RetourEleve::points(x.a));
        c.append(x);
    }
    return c;
}

void range(QList<StatistiquesClasse::Classe> &c, double p)
{
    for (qsizetype k = c.size() - 1; k >= 0; --k) {
        if (p >= c[k].de - 1e-9 || k == 0) {
            ++c[k].eleves;
            return;
        }
    }
}

} // namespace

double StatistiquesClasse::Etape::taux() const
{
    const int n = reussies + echouees + nonExecutees;
    return n > 0 ? double(reussies) / n : 0.0;
}

StatistiquesClasse StatistiquesClasse::calcule(const QList<QJsonObject> &rapports)
{
    StatistiquesClasse s;
    QList<double> points;
    for (const QJsonObject &r : rapports) {
        if (r.contains(QStringLiteral("duplicate_of"))) {
            ++s.doublons;
            continue;
        }
        ++s.eleves;
        s.absents += r.value(QStringLiteral("reason")).toString() == QLatin1String("absent");
        if (r.contains(QStringLiteral("points_max")))
            s.pointsMax = qMax(s.pointsMax, r.value(QStringLiteral("points_max")).toDouble());
        points.append(r.value(QStringLiteral("points")).toDouble(0));
        const QJsonArray etapes = r.value(QStringLiteral("steps")).toArray();
        // The first full list of steps names them; rows with fewer (no run) miss them all.
        if (s.etapes.isEmpty()) {
            for (const QJsonValue &v : etapes) {
                // With points, the steps that give none (delays, controls) are not told.
                if (r.contains(QStringLiteral("points_max")) && !v.toObject().contains(QStringLiteral("points_max")))
                    continue;
                Etape e;
                e.ligne = v.toObject().value(QStringLiteral("line")).toInt();
                e.nom = nomEtape(v.toObject());
                e.pointsMax = v.toObject().value(QStringLiteral("points_max")).toDouble(-1);
                s.etapes.append(e);
            }
        }
    }
    // Steps counted over every counted row, by place.
    for (const QJsonObject &r : rapports) {
        if (r.contains(QStringLiteral("duplicate_of")))
            continue;
        // A row's steps by line, as the first full list names them.
        QHash<int, QString> resultats;
        for (const QJsonValue &v : r.value(QStringLiteral("steps")).toArray())
            resultats.insert(v.toObject().value(QStringLiteral("line")).toInt(),
                             v.toObject().value(QStringLiteral("result")).toString());
        for (qsizetype k = 0; k < s.etapes.size(); ++k) {
            const QString resultat = resultats.value(s.etapes[k].ligne);
            Etape &e = s.etapes[k];
            (resultat == QLatin1String("reussi")       ? e.reussies
                 : resultat == QLatin1String("echoue") ? e.echouees
                                                       : e.nonExecutees)++;
        }
    }
    for (qsizetype k = 0; k < s.etapes.size(); ++k) {
        if (s.plusEchouee < 0 || s.etapes[k].taux() < s.etapes[s.plusEchouee].taux())
            s.plusEchouee = k;
    }
    if (s.pointsMax < 0 || points.isEmpty())
        return s;
    std::sort(points.begin(), points.end());
    double somme = 0;
    for (const double p : points)
        somme += p;
    const qsizetype n = points.size();
    s.moyenne = somme / n;
    s.mediane = n % 2 ? points[n / 2] : (points[n / 2 - 1] + points[n / 2]) / 2;
    s.minimum = points.first();
    s.maximum = points.last();
    s.histogramme = classes(s.pointsMax);
    for (const double p : points)
        range(s.histogramme, p);
    return s;
}

QByteArray StatistiquesClasse::csv(bool excel) const
{
    const char sep = Csv::separateur(excel);
    const auto ligne = [sep](const QByteArrayList &champs) {
        return champs.join(sep) + '\n';
    };
    // Up to two decimals, without trailing zeros.
    const auto n = [excel](double v, int d = 2) {
        QByteArray t = QByteArray::number(std::round(v * std::pow(10, d)) / std::pow(10, d), 'g', 12);
        return excel ? t.replace('.', ',') : t;
    };
    QByteArray t = Csv::entete(excel);
    t += ligne({ "statistique", "valeur" });
    t += ligne({ "eleves", QByteArray::number(eleves) });
    t += ligne({ "absents", QByteArray::number(absents) });
    t += ligne({ "en_double", QByteArray::number(doublons) });
    if (pointsMax >= 0) {
        t += ligne({ "points_max", n(pointsMax) });
        t += ligne({ "moyenne", n(moyenne) });
        t += ligne({ "mediane", n(mediane) });
        t += ligne({ "min", n(minimum) });
        t += ligne({ "max", n(maximum) });
        t += '\n' + ligne({ "points", "eleves" });
        for (const Classe &c : histogramme)
            t += ligne({ Csv::champ(c.texte, excel), QByteArray::number(c.eleves) });
    }
    if (etapes.isEmpty())
        return t;
    t += '\n' + ligne({ "ligne", "etape", "points", "reussie", "echouee", "non_executee", "taux_reussite" });
    for (const Etape &e : etapes)
        t += ligne({ QByteArray::number(e.ligne), Csv::champ(e.nom, excel),
                     e.pointsMax >= 0 ? n(e.pointsMax) : QByteArray(), QByteArray::number(e.reussies),
                     QByteArray::number(e.echouees), QByteArray::number(e.nonExecutees), n(e.taux() * 100, 1) });
    return t;
}

namespace Csv {

QByteArray champ(const QString &texte, bool excel)
{
    QByteArray t = texte.toUtf8();
    if (t.contains(separateur(excel)) || t.contains('"') || t.contains('\n') || t.contains('\r'))
        t = '"' + t.replace("\"", "\"\"") + '"';
    return t;
}

QByteArray nombre(double v, int decimales, bool excel)
{
    QByteArray t = QByteArray::number(v, 'f', decimales);
    if (excel)
        t.replace('.', ',');
    return t;
}

} // namespace Csv
