#pragma once

#include "bouclesimulation.h"
#include "scenario.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class EnregistreurSignaux;
class Modele;
class SuiviCourse;

// Runs a scenario's steps in order on the simulation loop, each at its simulated instant.
// Waits stop the loop at the instant their condition holds; while a pin or the LCD is
// awaited the loop stops every millisecond, so what the board
// does is seen to the millisecond. Interface thread only.
class ExecuteurScenario
{
public:
    struct Echec
    {
        int ligne = 0;
        QString etape; // "wait-serial (ligne 12)"
        QString attendu;
        QString vu;
    };
    enum class Issue {
        Reussi, // every step passed
        Echoue, // a step failed: see echec()
        Arrete, // stopped from outside (forbidden text...)
        Fin // the loop ended on its own (crash, not yielding): see fin()
    };

    // serie: the board's UART0 output so far, kept up to date by the caller.
    ExecuteurScenario(const Scenario &scenario, Modele &modele, BoucleSimulation &boucle,
                      const QByteArray &serie, SuiviCourse *suivi);
    // Recorders told about the bytes the scenario sends.
    void setEnregistreurs(const QList<EnregistreurSignaux *> &e) { enregistreurs = e; }

    // Runs the steps; limiteNs bounds the whole run in simulated time. arrete tells whether
    // the loop was stopped by someone else.
    Issue execute(qint64 limiteNs, const std::function<bool()> &arreteDehors);
    const Echec &echec() const { return erreur; }
    BoucleSimulation::Fin fin() const { return finBoucle; }
    // The step running when the run ended ("" once every step passed).
    QString etapeEnCours() const { return enCours; }
    // Draws the board and the track into a PNG file; false with a French message.
    void setPhotographe(std::function<bool(const QString &fichier, QString *erreur)> p)
    {
        photographe = std::move(p);
    }

    // LCD line as shown, without trailing spaces; characters outside ASCII as '?'.
    static QString ligneLcd(const Modele &m, int ligne);

private:
    // Runs the loop until condition() holds (checked as the board's events arrive) or until
    // the deadline; true when the condition held.
    bool attends(const std::function<bool()> &condition, qint64 echeance, bool fin, Issue &issue);
    bool avance(qint64 jusqua, bool fin, Issue &issue);
    bool verifie(const ScenarioStep &e, Issue &issue);
    void echoue(const ScenarioStep &e, const QString &attendu, const QString &vu);
    void tic(int generation);

    const Scenario &scenario;
    Modele &modele;
    BoucleSimulation &boucle;
    const QByteArray &serie;
    SuiviCourse *suivi;
    QList<EnregistreurSignaux *> enregistreurs;
    std::function<bool()> dehors;
    qint64 limite = 0;
    qsizetype curseurSerie = 0;
    Echec erreur;
    BoucleSimulation::Fin finBoucle = BoucleSimulation::Fin::Atteinte;
    QString enCours;
    int generationTic = 0;
    int generationArret = 0;
    std::function<bool(const QString &, QString *)> photographe;
};
