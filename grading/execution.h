// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bouclesimulation.h"
#include "console.h"
#include "executeurscenario.h"
#include "optionsexecution.h"
#include "resultat.h"
#include "trajectoire.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <memory>

class EnregistreurSignaux;
class Modele;
class SuiviCourse;
struct Scenario;

// One firmware run in this process, in simulated time: loads what the options name, runs
// until the verdict (expected or forbidden text, a scenario's steps, the time limit, a
// firmware fault), writes the outputs and prints the serial output and the summary.
// Interface thread only; needs a QGuiApplication.
class Execution
{
public:
    // scenario may be null; photographe makes the snapshots' drawing (may be empty).
    Execution(const OptionsExecution &options, const Scenario *scenario, FabriquePhotographe photographe);
    ~Execution();

    // Runs once; the exit code.
    int lance();

private:
    // Result of a run: what the exit code, the summary and the report say.
    struct Verdict
    {
        int code = Reussi;
        QString resultat; // passed, failed, error
        QString raison; // machine-readable reason
        QString message; // one French sentence
    };

    bool verifieEntrees();
    bool ouvreSorties();
    int interrompue();
    bool ecrisSorties(const Resultat &ligne, const QJsonObject &rapport);
    bool prepareModele();
    bool placeRobot();
    bool ouvreTraces();
    void brancheSerie();
    void octetSerie(int uart, char octet);
    void sortieFirmware(const QByteArray &octets);
    void ligneFirmware(const QByteArray &ligne);
    void brancheCourse();
    void prepareScenario();
    void deroule();
    void juge();
    void jugeFinAtteinte();
    void termine();
    QString premiereLignePanique() const;
    Resultat resultat() const;
    // The report as a JSON object, numbers rounded to what they mean.
    QJsonObject rapportObjet(const Resultat &ligne) const;
    // Each step's result, and the points earned and to earn (-1 when no step gives any).
    QJsonArray etapesJson(double &points, double &pointsMax) const;
    void insereRetard(QJsonObject &o, const ExecuteurScenario::ResultatEtape &r, qsizetype k) const;
    // Whether the steps are graded one by one (mode note, or points).
    bool notee() const;
    // How long loop() had not been called when the run ended [s], when that explains a run
    // that did not pass; -1 otherwise.
    double loopNonAppeleeS() const;
    // The HTML folder, the feedback and the path picture asked for; false when one failed.
    bool ecrisRetours(const QJsonObject &r);
    void ecrisResume(const Resultat &ligne);

    const OptionsExecution &o;
    const Scenario *scenario;
    FabriquePhotographe fabriquePhotographe;
    QString piste;
    QSaveFile journal, trajectoire; // written as the run goes, renamed over their targets at its end
    std::unique_ptr<Modele> modele;
    std::unique_ptr<BoucleSimulation> boucle;
    std::unique_ptr<EnregistreurSignaux> enregistreur, enregistreurLogique;
    std::unique_ptr<SuiviCourse> suivi;
    std::unique_ptr<ExecuteurScenario> executeur;
    bool avecRobot = false;

    // Serial output: the latest part (the texts looked for fit in it; the log and stdout
    // have it all) and how many bytes came before it.
    QByteArray serie;
    qint64 serieOrigine = 0;
    Console::TexteSerie texteSerie; // the serial output as the terminal shows it
    // The firmware's standard output: the line being received and the end kept for the report.
    QByteArray ligneEnCours, finSortieFirmware;
    QList<QByteArray> attendus, interdits;
    QList<bool> vus;
    qsizetype nonVus = 0;
    bool decide = false; // the serial output gave the verdict
    Verdict verdict;

    qint64 fdcNs = -1; // first closing of the limit switch
    double ecartMax = -1.0; // largest distance of the front point to the tape [mm]
    Trajectoire parcours; // the robot's run, for the report and its pictures

    BoucleSimulation::Fin fin = BoucleSimulation::Fin::Erreur;
    ExecuteurScenario::Issue issueScenario = ExecuteurScenario::Issue::Fin;
    double murS = 0;
    double simS = 0;
    QString etapeEchouee;
    QString causeFin; // what ended the run early, for the steps it left
    qint64 appelLoopNs = -1, plusLongTourNs = -1; // the firmware's last loop() call, its longest round
    QJsonValue echecJson;
};
