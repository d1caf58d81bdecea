// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scenario.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class Modele;

// Exit codes of a graded run or batch.
enum CodeSortie { Reussi = 0, Echoue = 1, ErreurUsage = 2, ErreurFirmware = 3, ErreurCompilation = 4 };

// Draws the board and the track (or one part) into a PNG file; false with a French message.
using Photographe = std::function<bool(const QString &fichier, ScenarioStep::Part partie, QString *erreur)>;
// Makes the drawing function of a run, before the run starts (it follows the model);
// avecRobot: whether the run has a robot to draw.
using FabriquePhotographe = std::function<Photographe(Modele *modele, bool avecRobot)>;

// What a graded run is asked for: the firmwares, what to load, the verdict's texts and the
// outputs to write.
struct OptionsExecution
{
    QString firmware; // the first of firmwares
    QStringList firmwares; // firmware files or sketches
    QString construit; // what a single run loads when `firmware` is a sketch: its built firmware
    int noyau = 0; // Arduino-ESP32 generation sketches are built for (2 or 3); 0: the builder's choice
    bool recompiler = false; // sketches built even when unchanged
    qint64 limiteCompilationNs = 120'000'000'000; // wall time of one sketch's build
    QString robot; // empty: no robot
    QString piste; // the built-in default track when empty
    bool pose = false; // false: the pose of the track's first reference
    double x = 0.0; // [mm]
    double y = 0.0; // [mm]
    double cap = 0.0; // [deg]
    qint64 retraitJackNs = -1; // -1: the jack stays in
    qint64 limiteNs = 30'000'000'000;
    bool limiteDonnee = false;
    QStringList attendus;
    QStringList interdits;
    QString journalSerie;
    QString trajectoire;
    QString rapport;
    bool tempsReel = false;
    QString scenario;
    bool tout = false; // every step runs even after a failure, as with the scenario's mode: note
    QString junit;
    QString vcd;
    QString vcdLogique; // single-bit wires only (PulseView)
    QString csv;
    QString csvClasse; // the class's statistics and per-step success
    bool csvExcel = false; // CSV as French spreadsheets read it: semicolons, decimal commas, BOM
    int travaux = 0; // parallel runs of a batch, 0: one per core
    int portGdb = 0; // the firmware waits for a debugger on this localhost port; 0: none
    // Build and run sketches even where they cannot be boxed (no user namespaces here): for a
    // throwaway container, which is then the box.
    bool sansIsolation = false;
    QString html; // folder of the HTML report
    QString retour; // file of the French feedback
    QString imageParcours; // PNG of the robot's path over the track (one firmware)
    int partie = 0, parties = 0; // grade part `partie` (1-based) of `parties`; 0: the whole batch
    bool fusion = false; // firmwares name the reports of batch parts to join
    QList<int> rangs; // place of each firmware in the whole batch, when a part is graded
    QString etiquette; // added to the snapshots' file names ("carte.png" becomes "carte-TAG.png")
    // The options every run of a batch gets, as written.
    QStringList communes;
};
