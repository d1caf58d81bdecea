// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modele.h"
#include "suivicroquis.h"
#include "trajectoire.h"

#include <QList>
#include <QMainWindow>
#include <QMetaObject>

#include <functional>
#include <memory>

class Apropos;
class Guide;
class CadenceSimulation;
class EnregistreurSignaux;
class SuiviCourse;
class PanneauCompilation;
class QActionGroup;
class QDockWidget;
class QLabel;
class FenetreCarteMicro;
class FenetreOscillos;
class FenetrePiste;
class FenetreTerminal;
class QMdiSubWindow;
class Zorvel;

namespace Ui {
class MainWindow;
}

// The MDI main window: owns the model and its five windows, carries the menus, the
// window modes, the keyboard shortcuts and the two-pass close sequence.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Modele &modele() { return m_modele; }
    // Paces the board on simulated time; inactive with a library that has none.
    CadenceSimulation &cadence() { return *m_cadence; }
    // Follows the robot's run for the track window's panel.
    SuiviCourse &suiviCourse() { return *m_suivi; }

    // Dialog seams, replaced by tests: the VCD file chooser (empty for cancelled) and the
    // warning box (plain text).
    std::function<QString(const QString &depart)> choixFichierVcd;
    // The path picture's file chooser (empty for cancelled).
    std::function<QString(const QString &depart)> choixFichierParcours;
    std::function<void(const QString &texte)> avertissement;
    // The sketch chooser (empty for cancelled).
    std::function<QString()> choixCroquis;

    // Unattended run asked on the command line: load, power on, play the timed sequence.
    void diagAutostart(const QString &firmware, const QString &zorvelle);
    // A file given on the command line: a .pis opens as the track, a .zvl as the robot, a sketch
    // (folder, .ino, platformio.ini) is built, anything else is the firmware; its window is shown.
    // `allume` switches the board on once a firmware is loaded.
    void ouvrirFichier(const QString &chemin, bool allume = false);
    // Builds the sketch, then loads its firmware and switches the board on.
    void ouvrirCroquis(const QString &chemin);
    SuiviCroquis &suiviCroquis() { return *m_croquis; }
    PanneauCompilation *panneauCompilation() const { return m_panneauCompilation; }

    // Complete mode's arrangement for a main window of this size: the board top left with the
    // terminal under it, the robot and the track side by side on the right, the oscilloscopes
    // under them (Disposition::tuile).
    void organiserComplet(const QSize &taille);
    // The default arrangement: complete mode, every window shown and tiled (the oscilloscopes
    // only where they have room of their own), the main window maximised on its screen. Later
    // resizes of the main window re-tile until the user moves or resizes a sub-window.
    void dispositionParDefaut();
    // A new run: the robot on the track's first reference, the jack in, the board restarted
    // (switched on when a firmware is loaded), the run panel cleared.
    void nouveauDepart();
    // Pulls the jack, if it is in: the robot starts.
    void tirerJack();

public slots:
    void organiser();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private slots:
    void action_apropos();
    void deboguerFirmware();
    void on_action_Mode_simple_triggered();
    void on_action_Mode_complet_triggered();
    void on_action_Dialogue_systeme_toggled(bool checked);

private:
    QMdiSubWindow *ajouteSousFenetre(QWidget *fenetre, const char *icone, QAction *action);
    // Applies the key's characters (at most its repeat count) as presses or releases.
    void touches(QKeyEvent *event, bool appui);
    // The "Simulation" menu and the status field, or nothing with a library without simulated time.
    void prepareSimulation();
    void majEtatSimulation();
    // The run follower and the signal recorder sample at every drive-train step: on the loop, or
    // after the model's own step with the real library.
    void prepareSuivi();
    void majPanneauCourse();
    // The board restarted with the jack in, the run panel cleared (the robot already placed).
    void redemarreCourse();
    void enregistreSignaux(bool oui);
    // The run follower's last sample joins the path.
    void ajouteAuParcours();
    // "Fichier > Exporter le parcours...": the last run's path over the track, as a PNG.
    void exporteParcours();
    // The run's clock [ns]: the loop's, or the model's own since the first power-on.
    qint64 instantNs() const;
    // Sketch menu entries, the "Compilation" panel, the last sketch reopened.
    void prepareCroquis();
    void croquisCompile(const ResultatCompilation &resultat, SuiviCroquis::Raison raison);
    void croquisPret(const QString &firmware, SuiviCroquis::Raison raison);
    // Tiles the five sub-windows in an MDI area of this size.
    void tuile(const QSize &zone);
    // The arrangement (main window, sub-windows, mode) in the settings, and back; false when
    // none was saved.
    void sauveDisposition();
    bool restaureDisposition();
    QList<QMdiSubWindow *> sousFenetres() const;
    // The MDI area's scroll bars as needed, or never (while the windows are tiled).
    void barresDefilement(bool oui);

    Ui::MainWindow *ui;
    Modele m_modele;
    std::unique_ptr<CadenceSimulation> m_cadence;  // destroyed before the model it drives
    std::unique_ptr<SuiviCourse> m_suivi;
    Trajectoire parcours;  // the present run, for its picture
    std::unique_ptr<EnregistreurSignaux> enregistreur;
    int echantillonsAffiches = -1;
    QActionGroup *vitesses = nullptr;
    QLabel *etatSimulation = nullptr;
    bool fermeture = false;  // the first close request has started the shutdown
    bool premierAffichage = true;
    bool modeSimple = false;
    bool dispositionAuto = true; // the default arrangement follows the main window's size
    bool oscillosSelonPlace = false; // the oscilloscopes shown only where they have room of their own
    bool enPlacement = false; // sub-windows are being placed by the program, not the user
    QMdiSubWindow *sousFenetreCarte = nullptr;
    FenetreCarteMicro *fenetreCarte = nullptr;
    QMdiSubWindow *sousFenetreOscillos = nullptr;
    FenetreOscillos *fenetreOscillos = nullptr;
    QMdiSubWindow *sousFenetreZorvel = nullptr;
    Zorvel *fenetreZorvel = nullptr;
    QMdiSubWindow *sousFenetrePiste = nullptr;
    FenetrePiste *fenetrePiste = nullptr;
    QMdiSubWindow *sousFenetreTerminal = nullptr;
    FenetreTerminal *fenetreTerminal = nullptr;
    Apropos *apropos = nullptr;
    Guide *guide = nullptr;
    QList<QMetaObject::Connection> connexionsModeSimple;
    std::unique_ptr<SuiviCroquis> m_croquis;
    PanneauCompilation *m_panneauCompilation = nullptr;
    QDockWidget *dockCompilation = nullptr;
    bool allumerApresCompilation = false; // an explicit open switches the board on
    bool isolementSignale = false; // the note that sketches run without their box was shown
};
