// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "junitwriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One firmware's row of a batch (and the single run's own): what the table, the CSV, the
// JUnit case and the batch report say of it.
struct Resultat
{
    QString firmware;
    int code = 0; // exit code of its run
    QString resultat; // passed, failed, error
    QString message;
    QString etape; // the failing step, or the one running when the firmware failed
    double simuleS = 0;
    double murS = 0;
    double distanceMm = -1; // -1: no robot
    double ecartMaxMm = -1;
    double arriveeS = -1; // from the jack's pull to the finish, -1 when not finished
    QByteArray finSerie;
    QJsonObject rapport;
    double points = -1; // earned; -1 when no step gives points
    double pointsMax = -1;
    QJsonArray etapes; // each step's result, as the report lists them
    bool parEtape = false; // graded step by step: one JUnit case per step

    // One case for the firmware, or one per step when graded step by step.
    QList<JunitCase> casJunit() const;
    // "5/8": the points as a teacher writes them; empty when none.
    static QString textePoints(const Resultat &r);
    // excel: as French spreadsheets read it (semicolons, decimal commas, a BOM before the header).
    static QByteArray enTeteCsv(bool excel = false);
    QByteArray ligneCsv(bool excel = false) const;
    // "REUSSI", "ECHOUE" or "ERREUR" for an exit code.
    static QString mot(int code);
    // The row's word in the table: mot(code), or "ABSENT" for a folder without a sketch.
    QString motTableau() const;
    // What the teacher should know of the row beyond its result: "absent", "en double : ...".
    QString remarque() const;

    // The row of a folder given as a student's sketch that holds none: 0 point, "absent".
    static Resultat absent(const QString &dossier);

    // The row of a firmware from its report (a batch part's, for joining them).
    static Resultat depuisRapport(const QJsonObject &rapport);
    // The row of a child run, from its report; from its exit when it wrote none.
    // brutal: the child crashed; bloque: it was stopped after limiteMurS of wall time.
    static Resultat enfant(const QString &firmware, const QString &rapport, const QString &erreurs, int code,
                           bool brutal, bool bloque, double limiteMurS);
};
