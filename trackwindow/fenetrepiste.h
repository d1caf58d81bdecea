// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cadenceaffichage.h"

#include <QFrame>
#include <QGraphicsScene>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

class Modele;
class QDoubleSpinBox;
class QLabel;
class ZorvelItem;

namespace Ui {
class FenetrePiste;
}

// Figures of the present run, as the panel under the track shows them.
struct ChiffresCourse
{
    double tempsS = 0;         // since the jack was pulled
    double distanceMm = 0;     // along the line
    double ecartMm = -1;       // front point to the tape now, -1 off every line
    double ecartMaxMm = -1;    // largest of the run, -1 before the first sample
    int reperes = 0;           // markers crossed
    double arriveeS = -1;      // run time when the limit switch first closed, -1 not yet
};

// Top view of the model's track with the robot's picture, file commands and the
// segment editor. Holds no track state: edits go to the model's Piste.
class FenetrePiste : public QFrame
{
    Q_OBJECT

public:
    FenetrePiste(Modele *modele, QWidget *parent = nullptr);
    ~FenetrePiste() override;

    // Reloads the last track named in the settings, if it still exists.
    void rechargeIni();
    // Opens a track file as the open button does, and remembers it as the last track.
    void ouvrir(const QString &fichier);
    // Shows the run's figures in the panel under the track.
    void afficheCourse(const ChiffresCourse &chiffres);
    // Puts the robot on the track's first reference; false when the track has none.
    bool placeAuDepart();

    // Dialog seams, replaced by tests: the open and save file choosers (empty for cancelled)
    // and the warning box (plain text).
    std::function<QString(const QString &depart)> choixOuverture;
    std::function<QString(const QString &depart)> choixSauvegarde;
    std::function<void(QWidget *parent, const QString &texte)> avertissement;

signals:
    void estCache(bool cache);
    // The user placed the robot (drag, rotation, pose fields, "Nouveau départ").
    void zorvelPlace();
    // "Nouveau départ" was clicked (the robot is already on the first reference) and "Tirer le
    // jack": the rest belongs to whoever drives the board.
    void nouveauDepart();
    void tirerJack();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private slots:
    void on_toolButtonZoomP_clicked();
    void on_toolButtonZoomM_clicked();
    void on_toolButtonClk_clicked();
    void on_toolButtonAntiClk_clicked();
    void on_toolButtonPoseZorvel_toggled(bool checked);
    void on_toolButtonNext_clicked();
    void on_toolButtonPrev_clicked();
    void on_toolButtonNew_clicked();
    void on_toolButtonSuppr_clicked();
    void on_comboBoxTypes_currentIndexChanged(int index);
    void on_doubleSpinBox1_valueChanged(double val);
    void on_doubleSpinBox2_valueChanged(double val);
    void on_doubleSpinBox3_valueChanged(double val);
    void on_toolButtonOpen_clicked();
    void on_toolButtonSave_clicked();
    void on_toolButtonEdit_toggled(bool checked);
    void on_toolButtonZoomFit_clicked();
    void on_toolButtonDepart_clicked();
    void on_spinBoxPoseX_valueChanged(double val);
    void on_spinBoxPoseY_valueChanged(double val);
    void on_spinBoxPoseTheta_valueChanged(double val);

private:
    // Whether the robot's picture lies within the view, `marge` px inside its edges (0: any part).
    bool zorvelEnVue(int marge) const;
    // The user moved the view: it follows the robot as long as the robot is still in it.
    void vueDeplacee();
    // Following and near an edge (or out of the view).
    bool aRecentrer() const;
    // Brings the robot back to the middle of the view when it nears an edge, while following.
    void suisZorvel();
    // The panel's five figures, in the order of labelsCourse().
    static QStringList textesCourse(const ChiffresCourse &chiffres);
    QList<QLabel *> labelsCourse() const;
    void rafraichitEditeur();
    // False when the file could not be read (the track is then unchanged).
    bool charge(const QString &fichier);
    void tourneZorvel(double degres);
    // Puts the robot at a pose given by the user (mm, degrees) and shows it.
    void placeZorvel(double x, double y, double thetaDeg);
    void placeSelonChamps();
    void retiensPose();
    // Shows the picture's pose in the pose fields.
    void montrePose();

    Ui::FenetrePiste *ui;
    Modele *modele;
    QGraphicsScene scene;
    ZorvelItem *zorvelItem;
    QString dernierFichier;
    int indexCourant = 0;
    // Writes the last pose given by the user to the settings, once a drag has settled.
    QTimer timerPose;
    // The last pose the model reported [mm, mm, rad], shown at the display's pace.
    CadenceAffichage affichage;
    CadenceAffichage affichageChamps; // the pose fields, slower
    double poseModele[3] = { 0.0, 0.0, 0.0 };
    bool suitZorvel = true;
    CadenceAffichage recentrage;
    static constexpr int margeSuivi = 24; // [px]
    // Argument k of the shown segment uses labels[k] and spinBoxes[k].
    QLabel *labels[3];
    QDoubleSpinBox *spinBoxes[3];
};
