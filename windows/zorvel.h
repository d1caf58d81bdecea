// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cadenceaffichage.h"

#include <QFrame>
#include <QGraphicsScene>
#include <QString>

#include <functional>

class CaptIrCNX;
class ContactCNX;
class FocusItemCNY;
class Modele;
class MoteurCNX;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsPixmapItem;
class QLabel;

namespace Ui {
class Zorvel;
}

// Robot configuration window: pins and wiring of the contacts and IR sensors, choppers,
// motors, general parameters, battery, robot files, and the robot's top view.
// Holds no robot data: every widget reads and writes the model.
class Zorvel : public QFrame
{
    Q_OBJECT
public:
    explicit Zorvel(Modele *modele, QWidget *parent = nullptr);
    ~Zorvel() override;

    // Start-up reload of the robot file named by "Zorvelle/dernier".
    void rechargerZorvelleIni();
    // Opens a robot file as the open button does, and remembers it as the last one.
    void ouvrir(const QString &chemin);

    // Dialog seams, replaced by tests: the open and save file choosers (empty for
    // cancelled) and the warning box.
    std::function<QString(const QString &cheminDepart)> choixOuverture;
    std::function<QString(const QString &cheminDepart)> choixSauvegarde;
    std::function<void(QWidget *parent, const QString &titre, const QString &texte)> avertissement;

public slots:
    void viewModele();
    void viewBatterie();
    void batterieVide();
    void viewCaptIrModele();
    void moveCapteur();
    void fdcChange();
    void afficheDataTest();
    void jackToggle();
    void appuiFdc();
    void relacheFdc();

signals:
    void estCache(bool);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void fdcClick(bool checked);

    void on_jackContact_currentIndexChanged(int index);
    void on_jackSchema_currentIndexChanged(int index);
    void on_jackPin_currentIndexChanged(int index);
    void on_jackResistance_valueChanged(double value);
    void on_fdcContact_currentIndexChanged(int index);
    void on_fdcSchema_currentIndexChanged(int index);
    void on_fdcPin_currentIndexChanged(int index);
    void on_fdcResistance_valueChanged(double value);
    void on_saveButton_clicked();
    void on_openButton_clicked();
    void on_motPinsButton_clicked();
    void on_doubleMoquette_valueChanged(double value);
    void on_doubleScotch_valueChanged(double value);
    void on_doubleVoie_valueChanged(double value);
    void on_doubleVbat_valueChanged(double value);
    void on_doubleMasse_valueChanged(double value);
    void on_doubleKroul_valueChanged(double value);
    void on_doubleDiametreRoue_valueChanged(double value);
    void on_doubleRapport_valueChanged(double value);
    void on_doubleRendement_valueChanged(double value);
    void on_doubleVdiode_valueChanged(double value);
    void on_doubleRdson_valueChanged(double value);
    void on_doubleRmotG_valueChanged(double value);
    void on_doubleLmotG_valueChanged(double value);
    void on_doubleKphiG_valueChanged(double value);
    void on_doubleInertieG_valueChanged(double value);
    void on_doubleI0motG_valueChanged(double value);
    void on_toolButtonDiffMot_toggled(bool checked);
    void on_doubleRmotD_valueChanged(double value);
    void on_doubleLmotD_valueChanged(double value);
    void on_doubleKphiD_valueChanged(double value);
    void on_doubleInertieD_valueChanged(double value);
    void on_doubleI0motD_valueChanged(double value);
    void on_comboModeBatterie_currentIndexChanged(int index);
    void on_doubleRs_valueChanged(double value);
    void on_sliderCharge_valueChanged(int value);
    void on_pontPin_currentIndexChanged(int index);
    void on_doublePontR1_valueChanged(double value);
    void on_doublePontR2_valueChanged(double value);

    void on_toolButtonAdd_clicked();
    void on_toolButtonSuppr_clicked();
    void on_buttonPrev_clicked();
    void on_buttonNext_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_cnySchPullup_currentIndexChanged(int index);
    void on_comboComparateur_currentIndexChanged(int index);
    void on_doubleRd_valueChanged(double value);
    void on_doubleRt_valueChanged(double value);
    void on_doubleRc_valueChanged(double value);
    void on_doubleVseuil_valueChanged(double value);
    void on_doubleX_valueChanged(double value);
    void on_doubleY_valueChanged(double value);
    void on_doubleH_valueChanged(double value);
    void on_cnyPin_currentIndexChanged(int index);
    void on_checkBoxTestBlanc_toggled(bool checked);

private:
    void construireVue();
    // Fills a pin choice with the present pin p (-1 for none), "NC" and the free pins.
    void remplitPin(QComboBox *combo, int p, bool analogique);
    void remplitPins();
    // After the user picked a pin: refills every list and shows the choice beside the picture.
    void pinChoisie(QComboBox *combo, QLabel *texte);
    void evalueContact(ContactCNX &c, QLabel *schema);
    void imageContact(const ContactCNX &c, QLabel *schema);
    void voirContact(const ContactCNX &c, QComboBox *contact, QComboBox *schema, QDoubleSpinBox *resistance,
                     QComboBox *pin, int p, QLabel *texte, QLabel *image);
    void echangePwm();
    // Sets a member of the left motor (and of the right one while both are identical).
    void moteurGauche(double MoteurCNX::*membre, double valeur, QDoubleSpinBox *droit, double affichage);
    void moteurDroit(double MoteurCNX::*membre, double valeur);
    void recalculeMoteurs();
    void activeBatterie();
    CaptIrCNX *capteur() const;
    QPointF pointScene(double x, double y) const;
    void placeCapteur();
    void imagesCapteur();
    void recalculeCapteur(bool led);

    Ui::Zorvel *ui;
    QGraphicsScene scene;
    QGraphicsPixmapItem *marqueurs[12] = {};
    FocusItemCNY *focus = nullptr;
    double echelle = 1.25;  // scene pixels per millimetre
    double decalage = 6.5;  // [px] half of the marker
    QCheckBox *boutonFdc = nullptr;
    Modele *modele;
    QString cheminFichier;
    // The sensor and battery figures follow the drive-train steps at a reader's pace.
    CadenceAffichage affichage;
    bool pwm1Gauche = true;
    int numero = 0;  // current sensor in modele->captIr, -1 when there is none
};
