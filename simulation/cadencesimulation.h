// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bouclesimulation.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>

class Modele;
class QTimer;

// Runs the simulation loop of an interactive session: short slices from a timer on the
// interface thread, paced to the wall clock at a chosen speed, with pause and "as fast as
// possible". Does nothing (and leaves the model on its own timers) when the emulator library
// has no simulated time. Interface thread only; the guest's callbacks run inside the slices.
class CadenceSimulation : public QObject
{
    Q_OBJECT
public:
    static constexpr double maximum = 0.0; // speed: as fast as the machine allows
    // Wall time one slice may take at most [ms], so the interface stays responsive.
    static constexpr int budgetTrancheMs = 25;
    // Least wall time between slices when the loop keeps up [ms].
    static constexpr int periodeMs = 10;
    // Most wall time between two hand-offs to the firmware at slow speeds [ms].
    static constexpr int periodeMaxMs = 20;
    // Wall time the guest gets to reach each stop [ms].
    static constexpr int delaiInviteMs = 2000;
    // Wall time one call waits for the guest at most [ms]: a guest that takes longer to reach a
    // stop (hung, crashing, starting) is waited for again at the next slice.
    static constexpr int attenteInviteMs = 20;
    // Lag behind the wall clock [ms of wall time] from which the machine is said not to keep up.
    static constexpr int retardTolereMs = 150;

    // horloge: wall clock [ns], monotonic (tests); steady_clock by default.
    explicit CadenceSimulation(Modele *modele, QObject *parent = nullptr,
                               std::function<qint64()> horloge = {});
    ~CadenceSimulation() override;

    // True when the loop drives the board (the library offers simulated time).
    bool active() const { return boucle != nullptr; }
    BoucleSimulation *boucleSimulation() const { return boucle.get(); }

    // Simulated seconds per wall second; `maximum` for as fast as possible.
    void setVitesse(double facteur);
    double vitesse() const { return facteur; }
    void setPause(bool oui);
    bool enPause() const { return pause; }
    qint64 maintenantNs() const;
    // Simulated seconds per wall second over the last second of running; 0 before.
    double vitesseAtteinte() const { return atteinte; }
    // A slice of the last second could not reach the wall clock at the chosen speed.
    bool neSuitPas() const;

    // Runs one slice now: up to the instant the wall clock asks for, within the budget.
    void tranche();
    // Simulated time goes out in whole grains [ns] that divide the drive-train period, so that a
    // slice ends where the drive train stops the firmware anyway: at x1 one hand-off per 20 ms
    // step instead of two. The grain is the largest (20, 10, 5, 2 or 1 ms) that the wall clock
    // covers within periodeMaxMs at this speed.
    static qint64 grainNs(double facteur);

    // Status text: "t = 12.345 s   x4.8", with the pause or the lag said in French.
    static QString texteEtat(qint64 simuleNs, double vitesseAtteinte, double vitesseDemandee, bool pause,
                             bool neSuitPas);
    QString texteEtat() const;

signals:
    // A few times per second while running, and on every change of speed or pause.
    void etatChange();
    // The guest stopped for good (not yielding) or crashed; the board keeps its state.
    void finInvite(BoucleSimulation::Fin fin);

private:
    qint64 mur() const;
    // Measures and paces afresh from the next slice (speed or pause changed).
    void recommence();
    // The pacing counts from this wall instant and the present simulated one.
    void rebase(qint64 murNs);
    void mesure(qint64 murNs);
    // The next slice: when the next grain is due (finMurNs: the wall instant the last slice
    // ended, 0 when there was none), not sooner than periodeMs.
    void planifieSuivante(qint64 finMurNs = 0);

    Modele *modele;
    std::unique_ptr<BoucleSimulation> boucle;
    std::function<qint64()> horloge;
    QTimer *minuterie = nullptr;
    double facteur = 1.0;
    bool pause = false;
    bool pret = false; // the machine is ready and its inputs pushed
    bool dansTranche = false; // a slice is running (nested event loops do not start another)
    qint64 murRef = 0; // wall and simulated instants the pacing counts from
    qint64 simRef = 0;
    bool refValide = false;
    double atteinte = 0.0;
    bool retard = false;
    qint64 dernierEtatMur = 0;
    qint64 dernierRetardMur = 0;
    bool retardVu = false;
    std::deque<std::pair<qint64, qint64>> echantillons; // (wall, simulated) over the last second
};
