#pragma once

#include <QFrame>
#include <QGraphicsScene>
#include <QString>

class Modele;
class QDoubleSpinBox;
class QLabel;
class ZorvelItem;

namespace Ui {
class FenetrePiste;
}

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

signals:
    void estCache(bool cache);

protected:
    void closeEvent(QCloseEvent *event) override;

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

private:
    void rafraichitEditeur();
    // False when the file could not be read (the track is then unchanged).
    bool charge(const QString &fichier);
    void tourneZorvel(double degres);

    Ui::FenetrePiste *ui;
    Modele *modele;
    QGraphicsScene scene;
    ZorvelItem *zorvelItem;
    QString dernierFichier;
    int indexCourant = 0;
    // Argument k of the shown segment uses labels[k] and spinBoxes[k].
    QLabel *labels[3];
    QDoubleSpinBox *spinBoxes[3];
};
