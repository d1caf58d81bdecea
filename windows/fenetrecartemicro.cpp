// SPDX-License-Identifier: GPL-3.0-or-later
#include "fenetrecartemicro.h"

#include "choisirfirmware.h"
#include "croquis.h"
#include "esp32backend.h"
#include "modele.h"
#include "parametres.h"
#include "refusfirmware.h"
#include "ui_fenetrecartemicro.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWheelEvent>

FenetreCarteMicro::FenetreCarteMicro(Modele *m, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::FenetreCarteMicro)
    , modele(m)
    , vueLcd(&m->lcd)
{
    ui->setupUi(this);
    // A path is shown as it is, never read as markup.
    ui->fichier->setTextFormat(Qt::PlainText);
    ui->lcd->setScene(vueLcd.scene());
    ui->ledA6_2->setCouleur(1);

    choixFirmware = [](QWidget *parent, const QString &dossier) { return choisirFirmware(parent, dossier); };
    avertissement = [](QWidget *parent, const QString &texte) {
        QMessageBox boite(QMessageBox::Warning, QStringLiteral("Velorin"), texte, QMessageBox::Ok, parent);
        boite.setTextFormat(Qt::RichText);
        boite.exec();
    };

    connect(ui->bp0, &QPushButton::pressed, modele, &Modele::appuyeBP0);
    connect(ui->bp1, &QPushButton::pressed, modele, &Modele::appuyeBP1);
    connect(ui->bp2, &QPushButton::pressed, modele, &Modele::appuyeBP2);
    connect(ui->bp0, &QPushButton::released, modele, &Modele::relacheBP0);
    connect(ui->bp1, &QPushButton::released, modele, &Modele::relacheBP1);
    connect(ui->bp2, &QPushButton::released, modele, &Modele::relacheBP2);
    connect(ui->reset, &QPushButton::pressed, modele, &Modele::appuyeReset);
    connect(ui->reset, &QPushButton::released, modele, &Modele::relacheReset);
    connect(ui->an0SpinBox, &QDoubleSpinBox::valueChanged, modele, &Modele::setPotAN0Value);
    // The LEDs show the last current at the display's pace.
    connect(&modele->led1, &LedCNX::setCourant, this, [this](double i) {
        courantLed[0] = i;
        affichage.demande();
    });
    connect(&modele->led2, &LedCNX::setCourant, this, [this](double i) {
        courantLed[1] = i;
        affichage.demande();
    });
    connect(&affichage, &CadenceAffichage::redessine, this, [this] {
        ui->ledA6->setCourant(courantLed[0]);
        ui->ledA6_2->setCourant(courantLed[1]);
    });
    connect(ui->contraste, &QDial::valueChanged, &modele->lcd, &LcdScreen::setContraste);
    connect(modele, &Modele::backlightChanged, &vueLcd, &LcdScreenView::setBacklightColor);
    connect(modele, &Modele::batterieVide, this, [this] { ui->boutonPower->setChecked(false); });
    // Typing "2.5" must not be rewritten through the dial after the "2": apply when editing ends.
    ui->an0SpinBox->setKeyboardTracking(false);
    // The wheel turns the potentiometer by 10 mV a notch, 100 mV with Shift.
    ui->an0Dial->installEventFilter(this);
    ui->an0SpinBox->installEventFilter(this);
    etiquettes();
    if (modele->backend)
        connect(modele->backend, &Esp32Backend::uartTx, this, &FenetreCarteMicro::surveilleDemarrage);

    progression = new QProgressBar(this);
    progression->setObjectName(QStringLiteral("progressionCompilation"));
    progression->setTextVisible(true);
    progression->setRange(0, 100);
    progression->hide();
    ui->verticalLayout->insertWidget(1, progression);
}

FenetreCarteMicro::~FenetreCarteMicro()
{
    delete ui;
}

QPushButton *FenetreCarteMicro::bouton(int n) const
{
    switch (n) {
    case 0:
        return ui->bp0;
    case 1:
        return ui->bp1;
    case 2:
        return ui->bp2;
    default:
        return nullptr;
    }
}

void FenetreCarteMicro::enfonceBP(int n)
{
    if (QPushButton *b = bouton(n)) {
        b->setDown(true);
        modele->setNiveauBP(n, true);
    }
}

void FenetreCarteMicro::libereBP(int n)
{
    if (QPushButton *b = bouton(n)) {
        b->setDown(false);
        modele->setNiveauBP(n, false);
    }
}

void FenetreCarteMicro::enfonceReset()
{
    ui->reset->setDown(true);
    modele->appuyeReset();
}

void FenetreCarteMicro::libereReset()
{
    ui->reset->setDown(false);
    modele->relacheReset();
}

void FenetreCarteMicro::potPlus()
{
    ui->an0SpinBox->setValue(ui->an0SpinBox->value() + 10 * ui->an0SpinBox->singleStep());
}

void FenetreCarteMicro::potMoins()
{
    ui->an0SpinBox->setValue(ui->an0SpinBox->value() - 10 * ui->an0SpinBox->singleStep());
}

void FenetreCarteMicro::on_pushButtonOuvrir_clicked()
{
    QString depart = ui->fichier->text();
    const QFileInfo info(depart);
    if (!depart.isEmpty() && info.isFile())
        depart = info.absolutePath();
    const QString chemin = choixFirmware(this, depart);
    if (chemin.isEmpty())
        return;
    if (croquis::estCroquis(chemin))
        emit croquisChoisi(chemin);
    else
        chargerFirmware(chemin);
}

bool FenetreCarteMicro::chargerCroquis(const QString &firmware, const QString &dossierCroquis)
{
    chargerFirmware(firmware);
    if (modele->firmware != firmware)
        return false;
    croquis = dossierCroquis;
    ui->fichier->setText(dossierCroquis);
    ui->fichier->setToolTip(tr("Croquis chargé (firmware : %1)").arg(firmware));
    return true;
}

void FenetreCarteMicro::montreCompilation(int pourcent, const QString &etape)
{
    progression->setVisible(pourcent >= 0);
    progression->setValue(qBound(0, pourcent, 100));
    progression->setFormat(etape + QStringLiteral(" %p %"));
}

void FenetreCarteMicro::actualise()
{
    affichage.immediat();
    vueLcd.actualise();
}

void FenetreCarteMicro::chargerFirmware(const QString &chemin)
{
    const QString refus = refusFirmware(chemin);
    if (!refus.isEmpty()) {
        avertissement(this, refus.toHtmlEscaped());
        return;
    }
    if (modele->setFirmware(chemin)) {
        croquis.clear();
        ui->fichier->setText(chemin);
        ui->fichier->setToolTip(tr("Programme chargé"));
        ui->pushButtonRefresh->setEnabled(true);
        emit refreshEnabled(true);
        qDebug() << "Firmware ESP32 charge:" << chemin;
        sauverDernierFirmware(chemin);
        return;
    }
    QString texte
        = tr("Firmware ESP32 refusé. Ouvrez firmware.bin / firmware.factory.bin d'un dossier de build "
             "(.pio/build/... ou le build/ de velorin-firmware), une image flash de 2, 4, 8 ou 16 Mo, "
             "ou un croquis (.ino).");
    if (!modele->derniereErreur.isEmpty())
        texte += QStringLiteral("\n\n") + modele->derniereErreur;
    texte = texte.toHtmlEscaped();
    texte.replace(QLatin1String("firmware.factory.bin"), QLatin1String("<b>firmware.factory.bin</b>"));
    texte.replace(QLatin1String("\n"), QLatin1String("<br>"));
    avertissement(this, texte);
}

void FenetreCarteMicro::montreFirmware(const QString &chemin)
{
    ui->fichier->setText(chemin);
    ui->pushButtonRefresh->setEnabled(true);
    emit refreshEnabled(true);
}

void FenetreCarteMicro::sousTension(bool oui)
{
    ui->boutonPower->setChecked(oui);
}

void FenetreCarteMicro::on_pushButtonRefresh_clicked()
{
    if (!croquis.isEmpty()) {
        emit recompilerCroquis();
        return;
    }
    const QString chemin = ui->fichier->text();
    if (chemin.isEmpty())
        return;
    if (modele->setFirmware(chemin)) {
        sauverDernierFirmware(chemin);
        return;
    }
    // The box shows rich text: the message, which names the file, is escaped.
    QString texte = modele->derniereErreur.isEmpty() ? tr("Impossible de recharger le firmware sélectionné.")
                                                     : modele->derniereErreur;
    avertissement(this, texte.toHtmlEscaped().replace(QLatin1String("\n"), QLatin1String("<br>")));
}

void FenetreCarteMicro::on_boutonPower_toggled(bool checked)
{
    if (checked) {
        if (ui->fichier->text().isEmpty()) {
            avertissement(this, tr("Veuillez d'abord charger un firmware (.bin) avec le bouton Ouvrir."));
            ui->boutonPower->setChecked(false);
            return;
        }
        if (!modele->alimente)
            modele->startEsp32();
        ui->ledPower->setChecked(true);
    } else {
        if (modele->alimente)
            modele->stopEsp32();
        ui->ledPower->setChecked(false);
    }
}

void FenetreCarteMicro::surveilleDemarrage(int uartId, char c)
{
    // The stand-in emulator cannot run an ESP32 (Xtensa) image: it says so on UART0 at boot and
    // leaves the board stopped. Tell the user in a box and switch the panel off.
    if (uartId != 0)
        return;
    debutSortie.append(c);
    if (debutSortie.size() > 2048)
        debutSortie.remove(0, debutSortie.size() - 1024);
    if (c != '\n' || !debutSortie.contains("Image ESP32 (Xtensa)")
        || !debutSortie.contains("La carte reste a l'arret."))
        return;
    debutSortie.clear();
    ui->boutonPower->setChecked(false);
    avertissement(this, tr("Ce firmware est une image ESP32 (Xtensa). La bibliothèque d'émulation fournie "
                           "avec Velorin exécute les firmwares compilés pour l'ordinateur "
                           "(velorin-firmware), pas le code ESP32.<br><br>Pour exécuter une image ESP32, "
                           "placez la bibliothèque d'émulation ESP32 (libqemu-xtensa) dans 3rdparty/qemu/lib "
                           "à côté du simulateur.<br><br>La carte reste à l'arrêt."));
}

void FenetreCarteMicro::on_an0Dial_valueChanged(int value)
{
    ui->an0SpinBox->setValue(value / 1000.0);
}

void FenetreCarteMicro::on_an0SpinBox_valueChanged(double value)
{
    ui->an0Dial->setValue(static_cast<int>(value * 1000.0 + 0.5));
}

void FenetreCarteMicro::verrouille(int n, bool verrou)
{
    bouton(n)->setEnabled(!verrou);
    modele->setNiveauBP(n, verrou);
}

void FenetreCarteMicro::on_checkBoxMaintienBP0_clicked(bool checked)
{
    verrouille(0, checked);
}

void FenetreCarteMicro::on_checkBoxMaintienBP1_clicked(bool checked)
{
    verrouille(1, checked);
}

void FenetreCarteMicro::on_checkBoxMaintienBP2_clicked(bool checked)
{
    verrouille(2, checked);
}

void FenetreCarteMicro::rechargerFirmwareIni()
{
    const QString chemin = dernierFirmware();
    if (chemin.isEmpty() || !QFileInfo::exists(chemin) || !modele->setFirmware(chemin))
        return;
    ui->fichier->setText(chemin);
    ui->pushButtonRefresh->setEnabled(true);
    emit refreshEnabled(true);
    qDebug() << "Firmware ESP32 recharge depuis l'ini:" << chemin;
}

void FenetreCarteMicro::etiquettes()
{
    // Printed on the board above each part, as on the real one.
    const std::pair<QWidget *, const char *> parties[] = {
        { ui->reset, "RESET" },    { ui->contraste, "CONTRASTE" },
        { ui->ledA6, "LED1 IO4" }, { ui->ledA6_2, "LED2 IO2" },
        { ui->bp0, "BP1" },        { ui->bp1, "BP2" },
        { ui->bp2, "BP3" },        { ui->an0Dial, "POT IO25" },
    };
    for (const auto &[partie, texte] : parties) {
        QLayout *rangee = nullptr;
        for (QLayout *l : findChildren<QLayout *>()) {
            if (l->indexOf(partie) >= 0)
                rangee = l;
        }
        if (!rangee)
            continue;
        auto *bloc = new QWidget(this);
        auto *pile = new QVBoxLayout(bloc);
        pile->setContentsMargins(0, 0, 0, 0);
        pile->setSpacing(1);
        auto *etiquette = new QLabel(QString::fromUtf8(texte), bloc);
        etiquette->setObjectName(QStringLiteral("etiquette_") + partie->objectName());
        etiquette->setAlignment(Qt::AlignCenter);
        etiquette->setStyleSheet(
            QStringLiteral("QLabel { color: #404040; font-size: 7pt; font-weight: bold; }"));
        etiquette->setToolTip(partie->toolTip());
        delete rangee->replaceWidget(partie, bloc);
        pile->addWidget(etiquette);
        pile->addWidget(partie, 0, Qt::AlignHCenter);
    }
}

bool FenetreCarteMicro::eventFilter(QObject *objet, QEvent *event)
{
    if (event->type() != QEvent::Wheel || (objet != ui->an0Dial && objet != ui->an0SpinBox))
        return QFrame::eventFilter(objet, event);
    const auto *roue = static_cast<QWheelEvent *>(event);
    const QPoint angle = roue->angleDelta();
    resteRoue += angle.y() != 0 ? angle.y() : angle.x(); // Shift may turn it horizontal
    const int crans = resteRoue / QWheelEvent::DefaultDeltasPerStep;
    resteRoue -= crans * QWheelEvent::DefaultDeltasPerStep;
    const int pasMv = roue->modifiers() & Qt::ShiftModifier ? potPasRapideMv : potPasMv;
    ui->an0Dial->setValue(ui->an0Dial->value() + crans * pasMv);
    return true;
}

void FenetreCarteMicro::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (parentWidget())
        parentWidget()->hide();
    else
        hide();
    emit estCache(true);
}
