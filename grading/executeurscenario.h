// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bouclesimulation.h"
#include "formemli.h"
#include "optionsexecution.h"
#include "scenario.h"

#include <QByteArray>
#include <QJsonArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class EnregistreurSignaux;
class Modele;
class SuiviCourse;

// Runs a scenario's steps in order on the simulation loop, each at its simulated instant,
// each by the handler of its kind (etapes.h). Steps see the board's events with the instant
// each happened at: a wait holds from the instant its condition became true (a pin's edge,
// the last byte of a text), and the loop, stopped every millisecond while waiting, stops
// within the millisecond after it; the steps after a wait read the pins as they were at
// that instant. Interface thread only.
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
    // What became of one step.
    struct ResultatEtape
    {
        enum class Etat { NonExecute, Reussi, Echoue };
        Etat etat = Etat::NonExecute;
        QString attendu;
        QString vu;
        qint64 ns = -1; // when it ended; -1: not run
        qint64 debutNs = -1; // when it started (a check: when it was checked); -1: not run
        // Where its place in the scenario puts its start, when it started later: earlier waits
        // failed and ended at their timeout (causes: their indices), or, before an anchor (at:),
        // the step before it ended after the anchor's instant (causes empty).
        qint64 prevuNs = -1;
        QList<qsizetype> causes;
        // Failed or not run because the run ended there (crash, stop from outside): the
        // caller names the cause.
        bool parFin = false;
    };
    enum class Issue {
        Reussi, // every step passed
        Echoue, // a step failed (in mode note, one or more once all ran): see echec()
        Arrete, // stopped from outside (forbidden text...)
        Fin // the loop ended on its own (crash, not yielding): see fin()
    };

    // serie: the board's UART0 output so far, kept up to date by the caller.
    ExecuteurScenario(const Scenario &scenario, Modele &modele, BoucleSimulation &boucle,
                      const QByteArray &serie, SuiviCourse *suivi);
    ~ExecuteurScenario();
    // Recorders told about the bytes the scenario sends.
    void setEnregistreurs(const QList<EnregistreurSignaux *> &e) { enregistreursScenario = e; }

    // Runs the steps; limiteNs bounds the whole run in simulated time. arrete tells whether
    // the loop was stopped by someone else.
    Issue execute(qint64 limiteNs, const std::function<bool()> &arreteDehors);
    // The first failure.
    const Echec &echec() const { return erreur; }
    // One per step of the scenario, in its order.
    const QList<ResultatEtape> &resultats() const { return etapes; }
    int nombreEchecs() const { return echecs; }
    BoucleSimulation::Fin fin() const { return finBoucle; }
    // The step running when the run ended ("" once every step passed).
    QString etapeEnCours() const { return enCours; }
    int ligneEnCours() const { return ligne; }
    void setPhotographe(Photographe p) { photographeScenario = std::move(p); }

    // LCD line as shown, without trailing spaces; characters outside ASCII as '?'.
    static QString ligneLcd(const Modele &m, int ligne);

    // For the step handlers.
    Modele &modele() { return modeleScenario; }
    BoucleSimulation &boucle() { return boucleScenario; }
    const QByteArray &serie() const { return serieScenario; }
    // Where the next wait-serial starts looking, counted from the first byte of the run.
    qsizetype &curseurSerie() { return curseur; }
    // serie() holds the output from this byte on (the caller drops the oldest part).
    void setOrigineSerie(const qint64 *origine) { origineSerieScenario = origine; }
    qint64 origineSerie() const { return origineSerieScenario ? *origineSerieScenario : 0; }
    SuiviCourse *suivi() const { return suiviScenario; }
    const QList<EnregistreurSignaux *> &enregistreurs() const { return enregistreursScenario; }
    const Photographe &photographe() const { return photographeScenario; }
    // The snapshots taken, as the report lists them ({file, line, part, and the comparison}).
    QJsonArray &instantanes() { return photos; }
    qint64 limite() const { return limiteNs; }
    // The instant the steps are at [ns]: where the last wait's condition became true, else now.
    qint64 instant() const;
    // Electrical level of a GPIO at instant(), edges included; an LEDC output (PWM, tone) at
    // the level of its wave at that instant.
    int niveau(int gpio) const;
    // Whether the GPIO reached the level since the present wait began; tNs: the first instant.
    bool aAtteint(int gpio, int niveau, qint64 &tNs) const;
    // The GPIO's LEDC output as last seen (inactive when the pin is a plain GPIO).
    FormeMli mli(int gpio) const { return sortiesMli.value(gpio).forme; }
    // When the byte at an index of the serial output was sent (now when unknown).
    qint64 instantOctet(qsizetype index) const;
    // Where a snapshot step writes FILE: in a batch, with the firmware's tag ("carte.png"
    // becomes "carte-alice.png").
    QString fichierInstantane(const QString &fichier) const;
    void setEtiquetteInstantanes(const QString &etiquette) { etiquetteInstantanes = etiquette; }
    // Runs the loop until condition(t) holds, t the instant it became true (checked as the
    // board's events arrive, the loop stopping every millisecond), or until the deadline;
    // true when the condition held.
    bool attends(const std::function<bool(qint64 &t)> &condition, qint64 echeance, Issue &issue);
    bool avance(qint64 jusqua, bool parMs, Issue &issue);
    // The steps are at the loop's present instant again (after they acted on the board).
    void maintenant();
    void echoue(const ScenarioStep &e, const QString &attendu, const QString &vu);
    // What a step that passed checked and saw.
    void constate(const QString &attendu, const QString &vu);

private:
    // A GPIO edge of the board, with the level before it.
    struct Front
    {
        qint64 ns;
        int gpio;
        bool niveau;
        bool avant;
    };
    // What the steps know of an LEDC output: its channel and frequency as last seen, and its wave.
    struct SuiviMli
    {
        int canal = -1;
        quint32 frequence = 0;
        FormeMli forme;
    };
    void tic(int generation);
    void front(int broche, bool niveau, qint64 ns);
    // Reads the LEDC outputs of the pins the steps check; a new channel or frequency starts
    // its wave's periods at tNs.
    void echantillonneMli(qint64 tNs);
    // Runs step k; false when the run stops there.
    bool executeEtape(qsizetype k, Issue &issue);
    // Lets the board run up to the step's anchor (at:), if any and still ahead, and notes where
    // the step's place in the scenario is; false when the run stops on the way.
    bool rejointPlace(const ScenarioStep &e, ResultatEtape &r, Issue &issue);
    // The steps from k on are not run: the run ended (parFin) or, with a cause, reached its limit.
    void nonExecutees(qsizetype k, bool parFin, const QString &cause = {});

    const Scenario &scenario;
    Modele &modeleScenario;
    BoucleSimulation &boucleScenario;
    const QByteArray &serieScenario;
    const qint64 *origineSerieScenario = nullptr;
    SuiviCourse *suiviScenario;
    QList<EnregistreurSignaux *> enregistreursScenario;
    std::function<bool()> dehors;
    qint64 limiteNs = 0;
    qsizetype curseur = 0;
    Echec erreur;
    QList<ResultatEtape> etapes;
    qsizetype courante = -1; // the step running
    int echecs = 0;
    // How much later than their place in the scenario the steps run, and the failed waits
    // that made them so (since the last anchor).
    qint64 decalage = 0;
    QList<qsizetype> causesDecalage;
    BoucleSimulation::Fin finBoucle = BoucleSimulation::Fin::Atteinte;
    QString enCours;
    bool etapeTenue = false; // the running wait's condition held when the loop ended
    int ligne = 0;
    std::vector<Front> fronts; // since the present wait began
    QHash<int, bool> niveaux; // every GPIO's level after its last edge
    QHash<int, SuiviMli> sortiesMli; // by GPIO, for the pins pin steps check
    qint64 debutAttente = 0; // where the present wait began
    qint64 instantAttente = -1; // where the last wait's condition became true
    QList<qint64> instantsSerie; // of the recent UART0 bytes, the first being byte origineInstants
    qint64 origineInstants = 0;
    QString etiquetteInstantanes;
    static constexpr qsizetype kInstantsGardes = 1 << 16;
    QObject liens; // owns the connections to the board
    int generationTic = 0;
    int generationArret = 0;
    Photographe photographeScenario;
    QJsonArray photos;
};
