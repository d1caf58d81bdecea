// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>

class Modele;

// Drives the emulated board and the model on one simulated clock [ns], at exact instants:
// the guest up to the next stop, its pending events, the 20 ms drive-train step, the 1 ms
// sensor and LED step, then the actions planned for that instant. Interface thread only.
//
// The guest is stopped only where the model may change one of its inputs: every 20 ms
// (the drive-train step and the sensor step that follows it at the same instant) and at
// planned actions. The 1 ms steps in between run once the guest has gone past them; they
// push nothing new since the pose and the battery only change at the 20 ms step.
class BoucleSimulation : public QObject
{
    Q_OBJECT
public:
    enum class Fin {
        Atteinte,         // the requested instant was reached
        Arretee,          // arrete() was called
        NeRendPasLaMain,  // the guest did not reach a stop within the wall timeout
        Plantage,         // the guest crashed or exited (its report is already delivered)
        Erreur            // the emulator refused to run in simulated time
    };

    // Wall time [ns] spent in each part of the loop, when measuring is on.
    struct Mesures
    {
        qint64 passages = 0;  // hand-offs to the guest
        qint64 pasMs = 0;
        qint64 pasPhysique = 0;
        qint64 nsInvite = 0;
        qint64 nsEvenements = 0;
        qint64 nsCapteurs = 0;
        qint64 nsPhysique = 0;
        qint64 nsActions = 0;
    };

    static constexpr qint64 nsParMs = 1000000;
    static constexpr qint64 periodePhysiqueNs = 20 * nsParMs;
    static constexpr int delaiInviteParDefautMs = 4000;

    // Takes over the model's time base and its timers until destruction.
    explicit BoucleSimulation(Modele *modele, QObject *parent = nullptr);
    ~BoucleSimulation() override;

    // Switches the emulator to simulated time; before the first power-on. False when the
    // emulator library cannot.
    bool activeTempsSimule();
    // Powers the board on and waits (wall clock, start-up only) for the machine to be ready.
    bool allume(int attenteMs = 10000);
    // Runs action at instantNs (now at the earliest); actions of one instant run in planning order.
    void planifie(qint64 instantNs, std::function<void()> action);
    // Runs until finNs or until arrete() is called (from an action or a signal handler).
    Fin avance(qint64 finNs);
    void arrete();

    qint64 maintenantNs() const { return instant; }
    // Paces the simulated time to the wall clock (for comparison).
    void setTempsReel(bool oui) { tempsReel = oui; }
    // Wall time the guest gets to reach each stop.
    void setDelaiInvite(int ms) { delaiInviteMs = ms; }
    int delaiInvite() const { return delaiInviteMs; }
    // While the guest is not at a stop yet (a wait slice of the emulator ended, or a debugger
    // holds it): avance() returns Arretee (an interactive session keeps its window alive) instead
    // of asking again at once.
    void setCedeEnAttente(bool oui) { cedeEnAttente = oui; }
    // The last avance() returned Arretee because the guest was not at the stop yet.
    bool enAttenteInvite() const { return attenteInvite; }
    void setMesure(bool oui) { mesure = oui; }
    const Mesures &mesures() const { return chiffres; }

signals:
    // After each drive-train step.
    void pasPhysique(qint64 instantNs);
    // After each 1 ms sensor step and after the actions of an instant: the inputs the model
    // drives may have changed at instantNs.
    void entreesModele(qint64 instantNs);

private:
    void pasMilliseconde(qint64 t);
    void actionsDues();
    void livreEvenements();
    void rythme(qint64 arretNs);

    Modele *modele;
    qint64 instant = 0;
    bool arretDemande = false;
    bool tempsReel = false;
    bool cedeEnAttente = false;
    bool attenteInvite = false;
    bool mesure = false;
    int delaiInviteMs = delaiInviteParDefautMs;
    std::multimap<qint64, std::function<void()>> plan;
    Mesures chiffres;
    bool rythmeDemarre = false;
    std::chrono::steady_clock::time_point murDebut;
    qint64 simDebut = 0;
};
