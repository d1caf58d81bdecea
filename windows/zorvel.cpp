// SPDX-License-Identifier: GPL-3.0-or-later
#include "zorvel.h"

#include "captircnx.h"
#include "focusitemcny.h"
#include "modele.h"
#include "moteurcnx.h"
#include "parametres.h"
#include "ui_zorvel.h"
#include "zorveloutils.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {
const QString filtreZvl = QStringLiteral("Fichier ZVL (*.zvl)");

const char *const styleFdc = "QCheckBox { background: transparent; }\n"
                             "QCheckBox::indicator:unchecked { image: url(:/images/fdc_off.png); }\n"
                             "QCheckBox::indicator:checked { image: url(:/images/fdc_on.png); }\n"
                             "QCheckBox::indicator:unchecked:pressed { image: url(:/images/fdc_on.png); }\n"
                             "QCheckBox::indicator:checked:pressed { image: url(:/images/fdc_off.png); }\n";
} // namespace

using namespace zorveloutils;

Zorvel::Zorvel(Modele *m, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::Zorvel)
    , modele(m)
{
    ui->setupUi(this);
    pwm1Gauche = true;
    numero = 0;

    choixOuverture = [](const QString &depart) {
        return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Charger les données d'une zorvelle"), depart,
                                            filtreZvl);
    };
    choixSauvegarde = [](const QString &depart) {
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Sauvegarder les données d'une zorvelle"),
                                            depart, filtreZvl);
    };
    avertissement = [](QWidget *parent, const QString &titre, const QString &texte) {
        QMessageBox boite(QMessageBox::Warning, titre, texte, QMessageBox::Ok, parent);
        boite.setTextFormat(Qt::PlainText);
        boite.exec();
    };

    construireVue();
    ui->tabWidget->setCurrentIndex(0);
    viewModele();

    connect(ui->jack, &QCheckBox::toggled, modele, &Modele::metJack);
    connect(boutonFdc, &QCheckBox::toggled, this, &Zorvel::fdcClick);
    connect(boutonFdc, &QCheckBox::pressed, modele, qOverload<>(&Modele::appuyeFdc));
    connect(boutonFdc, &QCheckBox::released, modele, qOverload<>(&Modele::relacheFdc));
    connect(modele, &Modele::openNew, this, &Zorvel::viewModele);
    connect(focus, &FocusItemCNY::moved, this, &Zorvel::moveCapteur);
    connect(modele, &Modele::fdcChange, this, &Zorvel::fdcChange);
    connect(modele, &Modele::captCNYChange, &affichage, &CadenceAffichage::demande);
    connect(modele, &Modele::batterieChange, &affichage, &CadenceAffichage::demande);
    affichage.setPeriode(100);
    connect(&affichage, &CadenceAffichage::redessine, this, [this] {
        afficheDataTest();
        viewBatterie();
    });
    connect(modele, &Modele::batterieVide, this, &Zorvel::batterieVide);
}

Zorvel::~Zorvel()
{
    delete ui;
}

void Zorvel::construireVue()
{
    scene.setSceneRect(-150.0, -10.0, 300.0, 320.0);
    ui->graphicsView->setScene(&scene);

    boutonFdc = new QCheckBox;
    boutonFdc->setObjectName(QStringLiteral("boutonFdc"));
    boutonFdc->setStyleSheet(QLatin1String(styleFdc));
    boutonFdc->setToolTip(QStringLiteral("Contact de fin de course (touche F)"));
    boutonFdc->setAttribute(Qt::WA_TranslucentBackground);
    QGraphicsProxyWidget *proxy = scene.addWidget(boutonFdc);
    proxy->setPos(-42.0, -8.0);

    const QPixmap bleu(QStringLiteral(":/images/cny70bleu.png"));
    for (QGraphicsPixmapItem *&marqueur : marqueurs) {
        marqueur = scene.addPixmap(bleu);
        marqueur->setVisible(false);
    }

    focus = new FocusItemCNY(QPixmap(QStringLiteral(":/images/cny70focus.png")));
    focus->xMax = echelle * ui->doubleX->maximum() - decalage;
    focus->xMin = echelle * ui->doubleX->minimum() - decalage;
    focus->yMax = -echelle * ui->doubleY->minimum() - decalage;
    focus->yMin = -echelle * ui->doubleY->maximum() - decalage;
    scene.addItem(focus);
    focus->setVisible(false);

    ui->label_axes->hide();
    ui->widgetExtension->hide();
}


void Zorvel::remplitPin(QComboBox *combo, int p, bool analogique)
{
    QStringList libelles;
    QList<int> index;
    modele->pinsLibres(libelles, index);
    const QSignalBlocker bloque(combo);
    combo->clear();
    if (p >= 0)
        combo->addItem(Modele::pinLabel(p), p);
    combo->addItem(QStringLiteral("NC"), -1);
    for (int k = 0; k < index.size(); ++k) {
        if (!analogique || Modele::tableBroches[index.at(k)].canal >= 0)
            combo->addItem(libelles.at(k), index.at(k));
    }
    combo->setCurrentIndex(0);
}

void Zorvel::remplitPins()
{
    remplitPin(ui->jackPin, modele->jackPin, false);
    remplitPin(ui->fdcPin, modele->fdcPin, false);
    remplitPin(ui->pontPin, modele->pontPin, true);
    if (const CaptIrCNX *s = capteur())
        remplitPin(ui->cnyPin, s->pin, false);
}

void Zorvel::pinChoisie(QComboBox *combo, QLabel *texte)
{
    remplitPins();
    texte->setText(combo->currentText());
}

void Zorvel::on_jackPin_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    modele->setJackPin(ui->jackPin->itemData(index).toInt());
    pinChoisie(ui->jackPin, ui->schemaPinJack);
}

void Zorvel::on_fdcPin_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    modele->setFdcPin(ui->fdcPin->itemData(index).toInt());
    pinChoisie(ui->fdcPin, ui->schemaPinFdc);
}

void Zorvel::on_pontPin_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    modele->setPontPin(ui->pontPin->itemData(index).toInt());
    pinChoisie(ui->pontPin, ui->labelSchemaPinPont);
}

void Zorvel::on_cnyPin_currentIndexChanged(int index)
{
    if (index < 0 || !capteur())
        return;
    modele->setCaptIrPin(numero, ui->cnyPin->itemData(index).toInt());
    pinChoisie(ui->cnyPin, ui->schemaPinCny);
}

void Zorvel::viewModele()
{
    voirContact(modele->jack, ui->jackContact, ui->jackSchema, ui->jackResistance, ui->jackPin, modele->jackPin,
                ui->schemaPinJack, ui->schemaJack);
    sansSignal(ui->jack, [&](QCheckBox *w) { w->setChecked(modele->jack.actionne); });
    voirContact(modele->fdc, ui->fdcContact, ui->fdcSchema, ui->fdcResistance, ui->fdcPin, modele->fdcPin,
                ui->schemaPinFdc, ui->schemaFdc);
    sansSignal(boutonFdc, [&](QCheckBox *w) { w->setChecked(modele->fdc.actionne); });

    if (modele->pwm1agauche != pwm1Gauche)
        echangePwm();

    viewCaptIrModele();

    const auto valeur = [](QDoubleSpinBox *spin, double v) { sansSignal(spin, [v](QDoubleSpinBox *w) { w->setValue(v); }); };
    valeur(ui->doubleScotch, Modele::scotch);
    valeur(ui->doubleMoquette, Modele::moquette);
    valeur(ui->doubleVoie, modele->voie);
    valeur(ui->doubleVbat, modele->vbat);
    valeur(ui->doubleMasse, modele->masse);
    valeur(ui->doubleKroul, modele->roulement);
    valeur(ui->doubleRapport, modele->reduction);
    valeur(ui->doubleDiametreRoue, 2.0 * modele->rayon);
    valeur(ui->doubleRendement, 100.0 * modele->rendement);
    valeur(ui->doubleVdiode, modele->vf);
    valeur(ui->doubleRdson, modele->rdson);

    sansSignal(ui->comboModeBatterie, [&](QComboBox *w) { w->setCurrentIndex(modele->mode); });
    valeur(ui->doubleRs, modele->rs);
    valeur(ui->doublePontR1, modele->r1 / 1000.0);
    valeur(ui->doublePontR2, modele->r2 / 1000.0);
    remplitPin(ui->pontPin, modele->pontPin, true);
    ui->labelSchemaPinPont->setText(ui->pontPin->currentText());
    activeBatterie();

    viewBatterie();

    const MoteurCNX *g = modele->moteurG;
    const MoteurCNX *d = modele->moteurD;
    valeur(ui->doubleRmotG, g->res);
    valeur(ui->doubleLmotG, g->induc * 1000.0);
    valeur(ui->doubleKphiG, g->kphi);
    valeur(ui->doubleI0motG, g->i0);
    valeur(ui->doubleInertieG, g->inertie);
    valeur(ui->doubleRmotD, d->res);
    valeur(ui->doubleLmotD, d->induc * 1000.0);
    valeur(ui->doubleKphiD, d->kphi);
    valeur(ui->doubleI0motD, d->i0);
    valeur(ui->doubleInertieD, d->inertie);
}


void Zorvel::on_openButton_clicked()
{
    const QString chemin = choixOuverture(cheminFichier);
    if (!chemin.isEmpty())
        ouvrir(chemin);
}

void Zorvel::ouvrir(const QString &chemin)
{
    cheminFichier = chemin;
    modele->open(chemin);
    sauverDerniereZorvelle(chemin);
}

void Zorvel::on_saveButton_clicked()
{
    const QString chemin = nomAvecExtension(choixSauvegarde(cheminFichier), QStringLiteral("zvl"));
    if (chemin.isEmpty())
        return;
    cheminFichier = chemin;
    QString raison;
    if (!modele->sauve(chemin, &raison)) {
        avertissement(this, QStringLiteral("Velorin"),
                      QStringLiteral("La Zorvelle n'a pas été enregistrée dans « %1 » : %2.").arg(chemin, raison));
        return;
    }
    sauverDerniereZorvelle(chemin);
}

void Zorvel::rechargerZorvelleIni()
{
    const QString chemin = derniereZorvelle();
    if (chemin.isEmpty() || !QFileInfo::exists(chemin))
        return;
    cheminFichier = chemin;
    if (modele->open(chemin))
        qDebug() << "Zorvelle rechargee depuis l'ini:" << chemin;
}

void Zorvel::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (parentWidget())
        parentWidget()->hide();
    else
        hide();
    emit estCache(true);
}
