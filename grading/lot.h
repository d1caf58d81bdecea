// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "optionsexecution.h"
#include "resultat.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class QEventLoop;
class QProcess;
struct Scenario;

// A batch: every firmware graded by a child process of this command (the same options and
// its own report), a few at a time; then one table, CSV, JUnit report and JSON report for
// all. A child that crashes, hangs or never yields fails its own row only.
class Lot
{
public:
    // faites: rows already decided, by firmware (sketches that did not compile): no child runs them.
    Lot(const OptionsExecution &options, const Scenario *scenario,
        const QHash<qsizetype, Resultat> &faites = {});

    // Runs the batch; the exit code (0 when every firmware passed).
    int lance();
    // Joins the reports of batch parts (the firmwares of the options name them) into the
    // table, CSV, JUnit, JSON and HTML reports of one batch; the exit code as lance()'s.
    static int fusionne(const OptionsExecution &options);

    // Per firmware, what its snapshots' file names get: its folder's name (numbered when two
    // firmwares share one).
    static QStringList etiquettesInstantanes(const QStringList &firmwares);

private:
    static QString identite(const QString &firmware);
    void marqueDoublons();
    void demarre(QEventLoop &attente);
    void arreteEnfants();
    void demarreEnfant(qsizetype i, QEventLoop &attente);
    QByteArray table(int &reussis, int &echoues, int &erreurs) const;
    bool ecrisRapports(int reussis, int echoues, int erreurs, double murS);
    // The HTML folder and the feedback file, when asked.
    bool ecrisRetours() const;
    // The table and every output once the rows are known.
    int conclus(double murS);

    const OptionsExecution &o;
    const Scenario *scenario;
    QString nomSuite; // of the JUnit report
    QTemporaryDir dossier;
    int travaux = 1;
    double limiteMurS = 0; // a child neither ended nor reported after this is stopped
    QList<Resultat> lignes;
    QHash<qsizetype, Resultat> faites;
    QStringList etiquettes;
    QList<QProcess *> enfants; // running
    qsizetype prochain = 0, finis = 0;
    int actifs = 0;
    QList<bool> processeurs; // the CPU slots of the running children (VELORIN_CPU): taken or not
};
