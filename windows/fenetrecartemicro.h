// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cadenceaffichage.h"
#include "lcdscreenview.h"

#include <QByteArray>
#include <QFrame>

#include <functional>

class Modele;
class QProgressBar;
class QPushButton;

namespace Ui {
class FenetreCarteMicro;
}

// Front panel of the board: firmware, power, reset, push buttons with latches,
// potentiometer, contrast, the two LEDs and the LCD. Holds no board state.
class FenetreCarteMicro : public QFrame
{
    Q_OBJECT
public:
    // Potentiometer change per wheel notch [mV], and with Shift.
    static constexpr int potPasMv = 10;
    static constexpr int potPasRapideMv = 100;

    explicit FenetreCarteMicro(Modele *modele, QWidget *parent = nullptr);
    ~FenetreCarteMicro() override;

    void enfonceBP(int n);
    void libereBP(int n);
    void enfonceReset();
    void libereReset();
    void potPlus();
    void potMoins();
    void rechargerFirmwareIni();
    void chargerFirmware(const QString &chemin);
    // What an unattended run does: show a firmware already given to the model, work the switch.
    void montreFirmware(const QString &chemin);
    void sousTension(bool oui);
    // A firmware built from a sketch: loaded as chargerFirmware does, the sketch shown instead of
    // the build folder; the reload button then rebuilds (recompilerCroquis).
    bool chargerCroquis(const QString &firmware, const QString &croquis);
    // Build progress under the file name; a negative percentage hides it.
    void montreCompilation(int pourcent, const QString &etape);
    // LEDs and LCD drawn from the model's present state now, not at the display's next turn
    // (a snapshot, where no event loop runs).
    void actualise();

    // Dialog seams, replaced by tests: the firmware chooser and the warning box.
    std::function<QString(QWidget *parent, const QString &dossierDepart)> choixFirmware;
    std::function<void(QWidget *parent, const QString &texte)> avertissement;

public slots:
    void on_pushButtonOuvrir_clicked();
    void on_pushButtonRefresh_clicked();

signals:
    void estCache(bool);
    void refreshEnabled(bool);
    // The open button chose a sketch (folder, .ino or platformio.ini), not a firmware.
    void croquisChoisi(const QString &chemin);
    void recompilerCroquis();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private slots:
    void on_boutonPower_toggled(bool checked);
    void on_an0Dial_valueChanged(int value);
    void on_an0SpinBox_valueChanged(double value);
    void on_checkBoxMaintienBP0_clicked(bool checked);
    void on_checkBoxMaintienBP1_clicked(bool checked);
    void on_checkBoxMaintienBP2_clicked(bool checked);
    void surveilleDemarrage(int uartId, char c);

private:
    QPushButton *bouton(int n) const;
    void verrouille(int n, bool verrou);
    // A label above each control, with the part's name and pin.
    void etiquettes();

    Ui::FenetreCarteMicro *ui;
    Modele *modele;
    LcdScreenView vueLcd;
    QProgressBar *progression = nullptr;
    QString croquis; // the sketch the loaded firmware was built from, or empty
    // Recent UART0 output, watched for the stand-in's refusal of an ESP32 image.
    QByteArray debutSortie;
    CadenceAffichage affichage;
    double courantLed[2] = { 0.0, 0.0 }; // [A] last reported, LED1 and LED2
    int resteRoue = 0; // wheel angle not yet a whole notch [1/8 degree]
};
