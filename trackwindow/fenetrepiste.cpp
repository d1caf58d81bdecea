// SPDX-License-Identifier: GPL-3.0-or-later
#include "fenetrepiste.h"

#include "ui_fenetrepiste.h"

#include "dispositionenlignes.h"
#include "modele.h"
#include "parametres.h"
#include "piste.h"
#include "portion.h"
#include "zorvelitem.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace {

const QRectF rectPiste(xMinPiste, yMinPiste, xMaxPiste - xMinPiste, yMaxPiste - yMinPiste);

} // namespace

FenetrePiste::FenetrePiste(Modele *modele, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::FenetrePiste)
    , modele(modele)
    , scene(rectPiste)
    , dernierFichier(QStringLiteral("piste001.pis"))
{
    ui->setupUi(this);
    // Tools, run figures and the editor's row go on several lines in a narrow window; each figure
    // keeps the width of its widest text, so that lines do not change as the figures do.
    DispositionEnLignes::remplace(ui->horizontalLayoutOutils);
    DispositionEnLignes::remplace(ui->horizontalLayoutCourse);
    // An argument's name stays on the line of its field.
    const std::pair<QLabel *, QWidget *> paires[] = { { ui->label1, ui->doubleSpinBox1 },
                                                      { ui->label2, ui->doubleSpinBox2 },
                                                      { ui->label3, ui->doubleSpinBox3 } };
    for (const auto &[nom, champ] : paires) {
        QBoxLayout *rangee = ui->horizontalLayoutEdition;
        auto *paire = new QWidget(ui->widgetEditPiste);
        auto *l = new QHBoxLayout(paire);
        l->setContentsMargins(0, 0, 0, 0);
        rangee->insertWidget(rangee->indexOf(nom), paire);
        rangee->removeWidget(nom);
        rangee->removeWidget(champ);
        l->addWidget(nom);
        l->addWidget(champ);
    }
    DispositionEnLignes::remplace(ui->horizontalLayoutEdition);
    ChiffresCourse larges;
    larges.tempsS = 888.88;
    larges.distanceMm = 88888;
    larges.ecartMm = 888.8;
    larges.ecartMaxMm = 888.8;
    larges.reperes = 88;
    larges.arriveeS = 888.88;
    const QStringList textes = textesCourse(larges);
    for (int i = 0; i < textes.size(); ++i)
        labelsCourse()[i]->setMinimumWidth(labelsCourse()[i]->fontMetrics().horizontalAdvance(textes.at(i)));
    choixOuverture = [this](const QString &depart) {
        return QFileDialog::getOpenFileName(nullptr, tr("Charger les données d'une piste"), depart,
                                            tr("Fichier PIS (*.pis)"));
    };
    choixSauvegarde = [this](const QString &depart) {
        return QFileDialog::getSaveFileName(nullptr, tr("Sauvegarder les données d'une piste"), depart,
                                            tr("Fichier PIS (*.pis)"));
    };
    avertissement = [](QWidget *parent, const QString &texte) {
        QMessageBox boite(QMessageBox::Warning, QStringLiteral("Velorin"), texte, QMessageBox::Ok, parent);
        boite.setTextFormat(Qt::PlainText);
        boite.exec();
    };

    // Gray around the board, blue board under everything else.
    scene.setBackgroundBrush(Qt::gray);
    scene.addRect(rectPiste, Qt::NoPen, QBrush(Qt::blue));

    modele->piste.open(QStringLiteral(":/piste001.pis"));
    modele->piste.ajouteAScene(&scene);

    zorvelItem = new ZorvelItem(QPixmap(QStringLiteral(":/images/move_zorvel.png")), xMaxPiste, xMinPiste,
                                yMaxPiste, yMinPiste);
    zorvelItem->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemSendsGeometryChanges);
    zorvelItem->setOffset(-32, -32);
    zorvelItem->setScale(3.75); // 64 px over 240 mm
    zorvelItem->setZValue(1); // over the tape, under the highlights
    scene.addItem(zorvelItem);
    zorvelItem->hide();

    ui->graphicsView->scale(0.26666666666666666, 0.26666666666666666);
    ui->graphicsView->setScene(&scene);
    ui->graphicsView->scale(0.22876792, 0.22876792);

    // By name, so that the window does not depend on the robot model's declarations.
    connect(zorvelItem, SIGNAL(moved(double, double, double)), modele,
            SLOT(zorvelSurPiste(double, double, double)));
    // The model's poses are shown at the display's pace, the last one each time.
    connect(modele, &Modele::deplaceZorvel, this, [this](double x, double y, double theta) {
        poseModele[0] = x;
        poseModele[1] = y;
        poseModele[2] = theta;
        affichage.demande();
    });
    connect(&affichage, &CadenceAffichage::redessine, this, [this] {
        zorvelItem->deplacement(poseModele[0], poseModele[1], poseModele[2]);
        suisZorvel();
        affichageChamps.demande();
    });
    // The view follows the robot until the user moves it away from it: scroll bars and wheel,
    // a drag of the background, the zoom buttons. Centred again once it nears an edge, a few
    // times a second at most: each jump redraws the whole view.
    recentrage.setPeriode(250);
    connect(&recentrage, &CadenceAffichage::redessine, this, [this] {
        if (aRecentrer())
            ui->graphicsView->centerOn(zorvelItem);
    });
    for (QScrollBar *barre :
         { ui->graphicsView->horizontalScrollBar(), ui->graphicsView->verticalScrollBar() }) {
        connect(barre, &QAbstractSlider::actionTriggered, this, &FenetrePiste::vueDeplacee,
                Qt::QueuedConnection);
    }
    ui->graphicsView->viewport()->installEventFilter(this);
    // Figures read at a glance: a few times a second are enough, and each costs a text layout.
    affichageChamps.setPeriode(250);
    connect(&affichageChamps, &CadenceAffichage::redessine, this, &FenetrePiste::montrePose);
    // The pose fields follow every pose; the user's own are remembered.
    timerPose.setSingleShot(true);
    timerPose.setInterval(300);
    connect(&timerPose, &QTimer::timeout, this, &FenetrePiste::retiensPose);
    connect(zorvelItem, &ZorvelItem::moved, this, [this] {
        montrePose();
        timerPose.start();
        emit zorvelPlace();
    });

    connect(ui->toolButtonJack, &QToolButton::clicked, this, &FenetrePiste::tirerJack);

    indexCourant = 0;
    labels[0] = ui->label1;
    labels[1] = ui->label2;
    labels[2] = ui->label3;
    spinBoxes[0] = ui->doubleSpinBox1;
    spinBoxes[1] = ui->doubleSpinBox2;
    spinBoxes[2] = ui->doubleSpinBox3;
    rafraichitEditeur();
    ui->widgetEditPiste->hide();
    modele->piste.noFocus();
}

FenetrePiste::~FenetrePiste()
{
    if (timerPose.isActive())
        retiensPose();
    delete ui;
}

void FenetrePiste::rechargeIni()
{
    const QString nom = dernierePiste();
    if (!nom.isEmpty() && QFile::exists(nom)) {
        dernierFichier = nom;
        if (charge(nom))
            qDebug() << "Piste rechargee depuis l'ini:" << nom;
    }
    double x = 0;
    double y = 0;
    double cap = 0;
    if (poseZorvelle(x, y, cap)) {
        placeZorvel(x, y, cap);
        timerPose.stop(); // already stored
    } else if (placeAuDepart()) {
        timerPose.stop(); // where the command starts too: nothing to remember
    }
}

bool FenetrePiste::charge(const QString &fichier)
{
    const bool lu = modele->piste.open(fichier);
    modele->piste.ajouteAScene(&scene);
    indexCourant = 0;
    rafraichitEditeur();
    if (!ui->toolButtonEdit->isChecked())
        modele->piste.noFocus();
    return lu;
}

void FenetrePiste::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (parentWidget())
        parentWidget()->hide();
    else
        hide();
    emit estCache(true);
}

void FenetrePiste::on_toolButtonZoomP_clicked()
{
    ui->graphicsView->scale(1.1111111111111112, 1.1111111111111112);
    vueDeplacee();
}

void FenetrePiste::on_toolButtonZoomM_clicked()
{
    ui->graphicsView->scale(0.9, 0.9);
    vueDeplacee();
}

void FenetrePiste::on_toolButtonZoomFit_clicked()
{
    ui->graphicsView->fitInView(rectPiste, Qt::KeepAspectRatio);
    vueDeplacee();
}

bool FenetrePiste::eventFilter(QObject *objet, QEvent *event)
{
    if (objet == ui->graphicsView->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, &FenetrePiste::vueDeplacee, Qt::QueuedConnection);
        else if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, &FenetrePiste::suisZorvel, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(objet, event);
}

bool FenetrePiste::zorvelEnVue(int marge) const
{
    const QRect vue = ui->graphicsView->viewport()->rect().adjusted(marge, marge, -marge, -marge);
    const QRect robot = ui->graphicsView->mapFromScene(zorvelItem->sceneBoundingRect()).boundingRect();
    return marge > 0 ? vue.contains(robot) : vue.intersects(robot);
}

void FenetrePiste::vueDeplacee()
{
    suitZorvel = zorvelItem->isVisible() && zorvelEnVue(0);
}

bool FenetrePiste::aRecentrer() const
{
    return suitZorvel && zorvelItem->isVisible() && !zorvelEnVue(margeSuivi);
}

void FenetrePiste::suisZorvel()
{
    if (aRecentrer())
        recentrage.demande();
}

void FenetrePiste::tourneZorvel(double degres)
{
    zorvelItem->setRotation(zorvelItem->rotation() + degres);
    const QPointF p = zorvelItem->pos();
    emit zorvelItem->moved(p.x(), -p.y(), -zorvelItem->rotation());
}

void FenetrePiste::on_toolButtonClk_clicked()
{
    tourneZorvel(10); // clockwise on screen: the heading decreases
}

void FenetrePiste::on_toolButtonAntiClk_clicked()
{
    tourneZorvel(-10);
}

void FenetrePiste::placeZorvel(double x, double y, double thetaDeg)
{
    zorvelItem->deplacement(x, y, 0); // clamped to the board, tells nobody
    zorvelItem->setRotation(-thetaDeg);
    if (!ui->toolButtonPoseZorvel->isChecked()) {
        const QSignalBlocker bloque(ui->toolButtonPoseZorvel);
        ui->toolButtonPoseZorvel->setChecked(true);
    }
    zorvelItem->show();
    suitZorvel = true;
    if (aRecentrer())
        ui->graphicsView->centerOn(zorvelItem);
    const QPointF p = zorvelItem->pos();
    emit zorvelItem->moved(p.x(), -p.y(), -zorvelItem->rotation());
}

QStringList FenetrePiste::textesCourse(const ChiffresCourse &c)
{
    // Numbers with the locale's decimal separator, as in the spin boxes; no group separator,
    // which reads as a decimal one in other languages ("54,663 mm").
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString rien = QStringLiteral("—");
    const auto mm = [&](double v) {
        return v < 0 ? rien : tr("%1 mm").arg(l.toString(v, 'f', 1));
    };
    return { tr("Course : %1 s").arg(l.toString(c.tempsS, 'f', 2)),
             tr("Distance : %1 mm").arg(l.toString(c.distanceMm, 'f', 0)),
             tr("Écart : %1 (max %2)").arg(mm(c.ecartMm), mm(c.ecartMaxMm)),
             tr("Repères : %1").arg(c.reperes),
             tr("Arrivée : %1").arg(c.arriveeS < 0 ? rien : tr("%1 s").arg(l.toString(c.arriveeS, 'f', 2))) };
}

QList<QLabel *> FenetrePiste::labelsCourse() const
{
    return { ui->labelTempsCourse, ui->labelDistance, ui->labelEcart, ui->labelReperes, ui->labelArrivee };
}

void FenetrePiste::afficheCourse(const ChiffresCourse &c)
{
    const QStringList textes = textesCourse(c);
    for (int i = 0; i < textes.size(); ++i)
        labelsCourse()[i]->setText(textes.at(i));
}

void FenetrePiste::retiensPose()
{
    const QPointF p = zorvelItem->pos();
    sauverPoseZorvelle(p.x() + 0.0, -p.y() + 0.0, -zorvelItem->rotation() + 0.0); // no "-0"
}

void FenetrePiste::placeSelonChamps()
{
    placeZorvel(ui->spinBoxPoseX->value(), ui->spinBoxPoseY->value(), ui->spinBoxPoseTheta->value());
}

void FenetrePiste::montrePose()
{
    const QPointF p = zorvelItem->pos();
    const double valeurs[3] = {p.x(), -p.y(), std::remainder(-zorvelItem->rotation(), 360.0)};
    QDoubleSpinBox *champs[3] = {ui->spinBoxPoseX, ui->spinBoxPoseY, ui->spinBoxPoseTheta};
    for (int i = 0; i < 3; ++i) {
        if (champs[i]->hasFocus())
            continue; // the user may be typing into it
        // Setting the shown value again would still lay its text out anew.
        if (std::abs(champs[i]->value() - valeurs[i]) < 0.5 * std::pow(10.0, -champs[i]->decimals()))
            continue;
        const QSignalBlocker bloque(champs[i]);
        champs[i]->setValue(valeurs[i]);
    }
}

void FenetrePiste::on_spinBoxPoseX_valueChanged(double)
{
    placeSelonChamps();
}

void FenetrePiste::on_spinBoxPoseY_valueChanged(double)
{
    placeSelonChamps();
}

void FenetrePiste::on_spinBoxPoseTheta_valueChanged(double)
{
    placeSelonChamps();
}

bool FenetrePiste::placeAuDepart()
{
    const Piste &piste = modele->piste;
    for (int i = 0; i < piste.nbPortions(); ++i) {
        const Portion *s = piste.portion(i);
        if (s->type() == 0) {
            placeZorvel(s->getX(), s->getY(), s->getTheta() * 57.29577951308232);
            return true;
        }
    }
    return false;
}

void FenetrePiste::on_toolButtonDepart_clicked()
{
    placeAuDepart();
    emit nouveauDepart();
}

void FenetrePiste::on_toolButtonPoseZorvel_toggled(bool checked)
{
    zorvelItem->setVisible(checked);
    if (checked) {
        zorvelItem->setRotation(0);
        zorvelItem->setPos(0, 0);
        montrePose();
    }
}

void FenetrePiste::rafraichitEditeur()
{
    Piste &piste = modele->piste;
    const int nb = piste.nbPortions();
    if (indexCourant < 0 || indexCourant >= nb)
        indexCourant = nb > 0 ? nb - 1 : 0;

    ui->toolButtonPrev->setEnabled(indexCourant != 0);
    ui->toolButtonNext->setEnabled(indexCourant + 1 < nb);
    ui->labelNumero->setText(QString::number(indexCourant));

    if (nb > 0) {
        const Portion *s = piste.portion(indexCourant);
        ui->comboBoxTypes->show();
        {
            const QSignalBlocker bloque(ui->comboBoxTypes);
            ui->comboBoxTypes->setCurrentIndex(s->type());
        }
        const int n = qBound(0, s->nbArgs(), 3);
        for (int k = n; k < 3; ++k) {
            labels[k]->hide();
            spinBoxes[k]->hide();
        }
        for (int k = 0; k < n; ++k) {
            labels[k]->setText(s->nomArg(k));
            {
                const QSignalBlocker bloque(spinBoxes[k]);
                spinBoxes[k]->setMaximum(s->maxArg(k));
                spinBoxes[k]->setMinimum(s->minArg(k));
                spinBoxes[k]->setSuffix(s->uniteArg(k));
                spinBoxes[k]->setDecimals(s->decimalesArg(k));
                spinBoxes[k]->setValue(s->valeurArg(k));
            }
            labels[k]->show();
            spinBoxes[k]->show();
        }
        ui->toolButtonSuppr->setEnabled(true);
    } else {
        ui->comboBoxTypes->hide();
        for (int k = 0; k < 3; ++k) {
            labels[k]->hide();
            spinBoxes[k]->hide();
        }
        ui->toolButtonSuppr->setEnabled(false);
    }
    piste.setFocus(uint(indexCourant));
}

void FenetrePiste::on_toolButtonNext_clicked()
{
    ++indexCourant;
    rafraichitEditeur();
}

void FenetrePiste::on_toolButtonPrev_clicked()
{
    --indexCourant;
    rafraichitEditeur();
}

void FenetrePiste::on_toolButtonNew_clicked()
{
    if (indexCourant < modele->piste.nbPortions())
        ++indexCourant;
    modele->piste.eltInsert(uint(indexCourant), ui->comboBoxTypes->currentIndex());
    rafraichitEditeur();
}

void FenetrePiste::on_toolButtonSuppr_clicked()
{
    modele->piste.eltSupprime(uint(indexCourant));
    rafraichitEditeur();
}

void FenetrePiste::on_comboBoxTypes_currentIndexChanged(int index)
{
    modele->piste.eltRemplace(uint(indexCourant), index);
    rafraichitEditeur();
}

void FenetrePiste::on_doubleSpinBox1_valueChanged(double val)
{
    modele->piste.eltModifArg(uint(indexCourant), 0, val);
}

void FenetrePiste::on_doubleSpinBox2_valueChanged(double val)
{
    modele->piste.eltModifArg(uint(indexCourant), 1, val);
}

void FenetrePiste::on_doubleSpinBox3_valueChanged(double val)
{
    modele->piste.eltModifArg(uint(indexCourant), 2, val);
}

void FenetrePiste::on_toolButtonOpen_clicked()
{
    const QString nom = choixOuverture(dernierFichier);
    if (!nom.isEmpty())
        ouvrir(nom);
}

void FenetrePiste::ouvrir(const QString &fichier)
{
    dernierFichier = fichier;
    charge(fichier);
    sauverDernierePiste(fichier);
}

void FenetrePiste::on_toolButtonSave_clicked()
{
    const QString nom = nomAvecExtension(choixSauvegarde(dernierFichier), QStringLiteral("pis"));
    if (nom.isEmpty())
        return;
    dernierFichier = nom;
    QString raison;
    if (!modele->piste.sauve(nom, &raison)) {
        avertissement(this, QStringLiteral("La piste n'a pas été enregistrée dans « %1 » : %2.").arg(nom, raison));
        return;
    }
    sauverDernierePiste(nom);
}

void FenetrePiste::on_toolButtonEdit_toggled(bool checked)
{
    ui->widgetEditPiste->setVisible(checked);
    if (checked)
        modele->piste.setFocus(uint(indexCourant));
    else
        modele->piste.noFocus();
}
