// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// A class's run reports taken together: the spread of the points, how many students passed
// each step, the rows to look at. A row marked "duplicate_of" (a student given twice) counts
// once; a row without points (absent, did not compile) counts with 0 of them.
struct StatistiquesClasse
{
    struct Classe
    {
        double de = 0; // points, inclusive
        double a = 0; // exclusive, but the last class holds the maximum
        int eleves = 0;
        QString texte; // "12" or "4–6"
    };
    struct Etape
    {
        int ligne = 0;
        QString nom; // its label, else "kind (ligne N)"
        double pointsMax = -1; // -1: not graded
        int reussies = 0;
        int echouees = 0;
        int nonExecutees = 0; // not run, or no run at all (absent, did not compile)
        double taux() const; // share of the students who passed it, 0..1
    };

    int eleves = 0; // counted rows
    int doublons = 0, absents = 0;
    double pointsMax = -1; // -1 when no step gives points
    double moyenne = 0, mediane = 0, minimum = 0, maximum = 0;
    QList<Classe> histogramme;
    QList<Etape> etapes; // in the scenario's order
    qsizetype plusEchouee = -1; // index in etapes of the step the fewest passed

    static StatistiquesClasse calcule(const QList<QJsonObject> &rapports);
    // Statistics, histogram and steps as CSV sections; excel: semicolons, decimal commas, BOM.
    QByteArray csv(bool excel) const;
};

// CSV as spreadsheets read it: "excel" is the French form (semicolon, decimal comma, BOM).
namespace Csv {

QByteArray champ(const QString &texte, bool excel);
QByteArray nombre(double v, int decimales, bool excel);
inline char separateur(bool excel) { return excel ? ';' : ','; }
inline QByteArray entete(bool excel) { return excel ? QByteArray("\xEF\xBB\xBF") : QByteArray(); }

} // namespace Csv
