// SPDX-License-Identifier: GPL-3.0-or-later
#include "fenetrepiste.h"
#include "modele.h"
#include "parametres.h"
#include "piste.h"
#include "portionlignecourbe.h"
#include "zorvelitem.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

constexpr double pi = 3.14159265358979323846;

} // namespace

class TstFenetrePiste : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void demarrage();
    void editeur_data();
    void editeur();
    void pisteVide();
    void nouveauSurUneCourbe();
    void changementDeType();
    void angleDUnRepere();
    void rotationParBoutons();
    void bornesEtPose();
    void mouvementsDuModele();
    void vue();
    void rechargeIni();
    void sauvegarde_data();
    void sauvegarde();
    void fermeture();
    void champsDePose_data();
    void champsDePose();
    void depart();
    void poseRetenue();
    void robotGardeEnVue();

private:
    template<class T> T *w(const char *nom) const
    {
        T *x = fenetre->findChild<T *>(QLatin1String(nom));
        if (!x)
            qFatal("widget %s introuvable", nom);
        return x;
    }
    QToolButton *bouton(const char *nom) const { return w<QToolButton>(nom); }
    ZorvelItem *zorvel() const;
    void montreIndex(int i);

    std::unique_ptr<Modele> modele;
    std::unique_ptr<FenetrePiste> fenetre;
    QTemporaryDir ini;
    QString choix;
    QStringList avertissements;
};

void TstFenetrePiste::init()
{
    definirDossierIni(ini.path());
    QFile::remove(fichierIni());
    modele = std::make_unique<Modele>(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
    fenetre = std::make_unique<FenetrePiste>(modele.get());
    choix.clear();
    avertissements.clear();
    fenetre->choixOuverture = [this](const QString &) { return choix; };
    fenetre->choixSauvegarde = [this](const QString &) { return choix; };
    fenetre->avertissement = [this](QWidget *, const QString &texte) { avertissements << texte; };
}

void TstFenetrePiste::cleanup()
{
    // The model goes first, as in the main window.
    modele.reset();
    fenetre.reset();
    definirDossierIni(QString());
}

ZorvelItem *TstFenetrePiste::zorvel() const
{
    for (QGraphicsItem *i : w<QGraphicsView>("graphicsView")->scene()->items()) {
        if (auto *z = dynamic_cast<ZorvelItem *>(i))
            return z;
    }
    qFatal("pas de robot dans la scene");
    return nullptr;
}

void TstFenetrePiste::montreIndex(int i)
{
    while (w<QLabel>("labelNumero")->text().toInt() < i && bouton("toolButtonNext")->isEnabled())
        bouton("toolButtonNext")->click();
}

void TstFenetrePiste::demarrage()
{
    QCOMPARE(modele->piste.nbPortions(), 39);
    QVERIFY(w<QWidget>("widgetEditPiste")->isHidden());
    QCOMPARE(w<QLabel>("labelNumero")->text(), QStringLiteral("0"));
    QCOMPARE(modele->piste.getIndexFocus(), -1);

    QGraphicsScene *scene = w<QGraphicsView>("graphicsView")->scene();
    QCOMPARE(scene->sceneRect(), QRectF(-5000, -5000, 10000, 10000));
    QCOMPARE(scene->backgroundBrush().color(), QColor(Qt::gray));
    // The board is the lowest item; the tape lies on it.
    const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
    auto *planche = dynamic_cast<QGraphicsRectItem *>(items.first());
    QVERIFY(planche);
    QCOMPARE(planche->rect(), scene->sceneRect());
    QCOMPARE(planche->brush().color(), QColor(Qt::blue));
    QCOMPARE(modele->piste.portion(1)->getItem()->scene(), scene);
    QVERIFY(!zorvel()->isVisible());
    QCOMPARE(zorvel()->zValue(), 1.0);
}

void TstFenetrePiste::editeur_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("precedent");
    QTest::addColumn<bool>("suivant");
    QTest::addColumn<QStringList>("noms");

    QTest::newRow("repere") << 0 << false << true << QStringList { "x", "y", "angle" };
    QTest::newRow("droite") << 1 << true << true << QStringList { "longueur" };
    QTest::newRow("courbe") << 2 << true << true << QStringList { "rayon", "angle" };
    QTest::newRow("obstacle") << 29 << true << true << QStringList { "longueur", "largeur" };
    QTest::newRow("derniere") << 38 << true << false << QStringList { "longueur" };
}

void TstFenetrePiste::editeur()
{
    QFETCH(int, index);
    QFETCH(bool, precedent);
    QFETCH(bool, suivant);
    QFETCH(QStringList, noms);

    bouton("toolButtonEdit")->click();
    QVERIFY(!w<QWidget>("widgetEditPiste")->isHidden());
    montreIndex(index);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString::number(index));
    QCOMPARE(bouton("toolButtonPrev")->isEnabled(), precedent);
    QCOMPARE(bouton("toolButtonNext")->isEnabled(), suivant);
    QVERIFY(bouton("toolButtonSuppr")->isEnabled());

    const Portion *s = modele->piste.portion(index);
    QCOMPARE(w<QComboBox>("comboBoxTypes")->currentIndex(), s->type());
    const char *labels[] = { "label1", "label2", "label3" };
    const char *boites[] = { "doubleSpinBox1", "doubleSpinBox2", "doubleSpinBox3" };
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(!w<QLabel>(labels[k])->isHidden(), k < noms.size());
        QCOMPARE(!w<QDoubleSpinBox>(boites[k])->isHidden(), k < noms.size());
        if (k < noms.size()) {
            QCOMPARE(w<QLabel>(labels[k])->text(), noms[k]);
            QCOMPARE(w<QDoubleSpinBox>(boites[k])->value(), s->valeurArg(k));
        }
    }

    // Only the shown segment is highlighted, and only in edit mode.
    QCOMPARE(modele->piste.getIndexFocus(), index);
    QVERIFY(s->getItemFocus()->isVisible());
    bouton("toolButtonEdit")->click();
    QCOMPARE(modele->piste.getIndexFocus(), -1);
    QVERIFY(!s->getItemFocus()->isVisible());
}

void TstFenetrePiste::pisteVide()
{
    bouton("toolButtonEdit")->click();
    montreIndex(38);
    for (int i = 0; i < 39; ++i)
        bouton("toolButtonSuppr")->click();
    QCOMPARE(modele->piste.nbPortions(), 0);
    QVERIFY(!bouton("toolButtonPrev")->isEnabled());
    QVERIFY(!bouton("toolButtonNext")->isEnabled());
    QVERIFY(!bouton("toolButtonSuppr")->isEnabled());
    QVERIFY(w<QComboBox>("comboBoxTypes")->isHidden());
    QVERIFY(w<QDoubleSpinBox>("doubleSpinBox1")->isHidden());
    QVERIFY(w<QLabel>("label1")->isHidden());
    QCOMPARE(w<QLabel>("labelNumero")->text(), QStringLiteral("0"));

    // New on an empty track: segment 0 of the type last shown (the first segment's).
    const int type = w<QComboBox>("comboBoxTypes")->currentIndex();
    QCOMPARE(type, 0);
    bouton("toolButtonNew")->click();
    QCOMPARE(modele->piste.nbPortions(), 1);
    QCOMPARE(modele->piste.portion(0)->type(), type);
    QVERIFY(!w<QComboBox>("comboBoxTypes")->isHidden());
    QVERIFY(bouton("toolButtonSuppr")->isEnabled());
}

void TstFenetrePiste::nouveauSurUneCourbe()
{
    bouton("toolButtonEdit")->click();
    montreIndex(2);
    bouton("toolButtonNew")->click();
    const Piste &piste = modele->piste;
    QCOMPARE(piste.nbPortions(), 40);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QStringLiteral("3"));
    const auto *c = static_cast<const PortionLigneCourbe *>(piste.portion(3));
    QCOMPARE(c->type(), 2);
    QCOMPARE(c->getRayon(), 1000.0);
    QVERIFY(std::fabs(c->getAngle() - pi / 2) < 1e-12);
    QCOMPARE(piste.portion(4)->getX(), c->xFin());
    QCOMPARE(piste.portion(4)->getY(), c->yFin());
    QCOMPARE(piste.portion(4)->getNumero(), 4);
    QCOMPARE(piste.getIndexFocus(), 3);
}

void TstFenetrePiste::changementDeType()
{
    bouton("toolButtonEdit")->click();
    montreIndex(1);
    w<QComboBox>("comboBoxTypes")->setCurrentIndex(2);
    const Piste &piste = modele->piste;
    QCOMPARE(piste.nbPortions(), 39);
    QCOMPARE(piste.portion(1)->type(), 2);
    QCOMPARE(piste.portion(2)->getX(), piste.portion(1)->xFin());
    QCOMPARE(w<QLabel>("label1")->text(), QStringLiteral("rayon"));
    QCOMPARE(w<QDoubleSpinBox>("doubleSpinBox1")->value(), 1000.0);
    QVERIFY(w<QLabel>("label3")->isHidden());

    // Editing the shown argument moves its successors.
    w<QDoubleSpinBox>("doubleSpinBox1")->setValue(2000);
    QCOMPARE(static_cast<const PortionLigneCourbe *>(piste.portion(1))->getRayon(), 2000.0);
    QCOMPARE(piste.portion(2)->getX(), piste.portion(1)->xFin());
}

void TstFenetrePiste::angleDUnRepere()
{
    bouton("toolButtonEdit")->click();
    montreIndex(32);
    const Piste &piste = modele->piste;
    const double avant = piste.portion(31)->getX();
    w<QDoubleSpinBox>("doubleSpinBox3")->setValue(0);
    QCOMPARE(piste.portion(33)->getTheta(), 0.0);
    QCOMPARE(piste.portion(33)->getX(), -300.0);
    QCOMPARE(piste.portion(34)->getX(), 1200.0);
    QCOMPARE(piste.portion(31)->getX(), avant);
}

void TstFenetrePiste::rotationParBoutons()
{
    ZorvelItem *z = zorvel();
    QSignalSpy moved(z, &ZorvelItem::moved);
    for (int i = 0; i < 10; ++i)
        bouton("toolButtonClk")->click();
    QCOMPARE(moved.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(moved.at(i).at(2).toDouble(), -10.0 * (i + 1));
    QCOMPARE(modele->theta, -100 * pi / 180);

    bouton("toolButtonAntiClk")->click();
    QCOMPARE(moved.last().at(2).toDouble(), -90.0);
}

void TstFenetrePiste::bornesEtPose()
{
    ZorvelItem *z = zorvel();
    QSignalSpy moved(z, &ZorvelItem::moved);

    // Already at the origin: showing the robot sends no pose.
    bouton("toolButtonPoseZorvel")->click();
    QVERIFY(z->isVisible());
    QCOMPARE(moved.size(), 0);

    // A drag beyond the board stops at its edge, and the model gets the clamped pose.
    z->setPos(6000, -7000);
    QCOMPARE(z->pos(), QPointF(5000, -5000));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.last().at(0).toDouble(), 5000.0);
    QCOMPARE(moved.last().at(1).toDouble(), 5000.0);
    QCOMPARE(modele->xm, 5000.0);
    QCOMPARE(modele->ym, 5000.0);
    z->setPos(-5200, 300);
    QCOMPARE(z->pos(), QPointF(-5000, 300));
    QCOMPARE(moved.last().at(1).toDouble(), -300.0);

    // Hiding tells nothing; showing again puts it back at the origin, heading 0.
    bouton("toolButtonPoseZorvel")->click();
    QVERIFY(!z->isVisible());
    QCOMPARE(moved.size(), 2);
    z->setRotation(45);
    bouton("toolButtonPoseZorvel")->click();
    QCOMPARE(moved.size(), 3);
    QCOMPARE(moved.last().at(0).toDouble(), 0.0);
    QCOMPARE(moved.last().at(1).toDouble(), 0.0);
    QCOMPARE(moved.last().at(2).toDouble(), 0.0);
}

void TstFenetrePiste::mouvementsDuModele()
{
    ZorvelItem *z = zorvel();
    QSignalSpy moved(z, &ZorvelItem::moved);
    // Shown at the display's pace: the last pose reported.
    emit modele->deplaceZorvel(50, 50, 0);
    emit modele->deplaceZorvel(100, 200, pi / 2);
    QTRY_COMPARE(z->pos(), QPointF(100, -200));
    QCOMPARE(z->rotation(), -90.0);
    emit modele->deplaceZorvel(9000, -9000, 0);
    QTRY_COMPARE(z->pos(), QPointF(5000, 5000));
    QCOMPARE(moved.size(), 0);
    QVERIFY(!z->isVisible()); // moved while hidden, still hidden
}

void TstFenetrePiste::vue()
{
    auto *vue = w<QGraphicsView>("graphicsView");
    const double depart = vue->transform().m11();
    QVERIFY(std::fabs(depart - 0.26666666666666666 * 0.22876792) < 1e-12);
    bouton("toolButtonZoomP")->click();
    QVERIFY(std::fabs(vue->transform().m11() - depart / 0.9) < 1e-12);
    bouton("toolButtonZoomM")->click();
    bouton("toolButtonZoomM")->click();
    QVERIFY(std::fabs(vue->transform().m11() - depart * 0.9) < 1e-12);

    fenetre->resize(742, 682);
    bouton("toolButtonZoomFit")->click();
    const QRect plateau = vue->mapFromScene(QRectF(-5000, -5000, 10000, 10000)).boundingRect();
    QVERIFY(vue->viewport()->rect().adjusted(-2, -2, 2, 2).contains(plateau));
    QVERIFY(plateau.width() >= vue->viewport()->width() - 4
            || plateau.height() >= vue->viewport()->height() - 4);
}

namespace {

QStringList messagesDebug;

void noteDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        messagesDebug << message;
}

// Runs f with debug messages enabled and recorded; returns them.
template<typename F>
QStringList journalDebug(F f)
{
    messagesDebug.clear();
    QLoggingCategory *c = QLoggingCategory::defaultCategory();
    const bool avant = c->isDebugEnabled();
    c->setEnabled(QtDebugMsg, true);
    const QtMessageHandler precedent = qInstallMessageHandler(noteDebug);
    f();
    qInstallMessageHandler(precedent);
    c->setEnabled(QtDebugMsg, avant);
    return messagesDebug;
}

} // namespace

void TstFenetrePiste::rechargeIni()
{
    // Nothing stored, or a file gone: the default track stays.
    fenetre->rechargeIni();
    QCOMPARE(modele->piste.nbPortions(), 39);
    sauverDernierePiste(ini.filePath(QStringLiteral("disparue.pis")));
    fenetre->rechargeIni();
    QCOMPARE(modele->piste.nbPortions(), 39);

    const QString nom = ini.filePath(QStringLiteral("courte.pis"));
    Piste courte;
    courte.eltInsert(0, 1);
    courte.eltInsert(1, 2);
    QVERIFY(courte.sauve(nom));
    sauverDernierePiste(nom);
    bouton("toolButtonEdit")->click();
    montreIndex(5);
    fenetre->rechargeIni();
    QCOMPARE(modele->piste.nbPortions(), 2);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QStringLiteral("0"));
    QCOMPARE(modele->piste.getIndexFocus(), 0);
    QCOMPARE(modele->piste.portion(1)->getItem()->scene(), w<QGraphicsView>("graphicsView")->scene());

    // Announced only when the file was read; an unreadable one keeps the track.
    const QString casse = ini.filePath(QStringLiteral("casse.pis"));
    QFile f(casse);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<piste><droite numero=\"0\">");
    f.close();
    sauverDernierePiste(casse);
    QVERIFY(journalDebug([this] { fenetre->rechargeIni(); }).filter(QStringLiteral("rechargee")).isEmpty());
    QCOMPARE(modele->piste.nbPortions(), 2);
    sauverDernierePiste(nom);
    QCOMPARE(journalDebug([this] { fenetre->rechargeIni(); }).filter(QStringLiteral("rechargee")),
             QStringList { QStringLiteral("Piste rechargee depuis l'ini: \"%1\"").arg(nom) });
}

void TstFenetrePiste::sauvegarde_data()
{
    QTest::addColumn<QString>("chemin");   // relative to the settings folder
    QTest::addColumn<bool>("ecrit");
    QTest::newRow("ecrite") << "ma piste.pis" << true;
    QTest::newRow("dossier absent") << "absent/piste.pis" << false;
    QTest::newRow("un dossier") << "dossier.pis" << false;
}

void TstFenetrePiste::sauvegarde()
{
    QFETCH(QString, chemin);
    QFETCH(bool, ecrit);
    QVERIFY(QDir(ini.path()).mkpath(QStringLiteral("dossier.pis")));
    const QString precedent = ini.filePath(QStringLiteral("precedente.pis"));
    sauverDernierePiste(precedent);

    choix = ini.filePath(chemin);
    bouton("toolButtonSave")->click();

    QCOMPARE(QFileInfo(choix).isFile(), ecrit);
    QCOMPARE(dernierePiste(), ecrit ? choix : precedent);
    QCOMPARE(avertissements.size(), ecrit ? 0 : 1);
    if (!ecrit) {
        const QString texte = avertissements.first();
        QVERIFY2(texte.contains(QString::fromUtf8("« ") + choix + QString::fromUtf8(" » : ")), qPrintable(texte));
        QVERIFY2(texte.section(QString::fromUtf8(" » : "), 1).size() > 2, qPrintable(texte));   // the reason
    }
}

void TstFenetrePiste::fermeture()
{
    QSignalSpy cache(fenetre.get(), &FenetrePiste::estCache);
    bouton("toolButtonEdit")->click();
    fenetre->show();
    QVERIFY(fenetre->isVisible());
    fenetre->close();
    QVERIFY(!fenetre->isVisible());
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.first().first().toBool(), true);
    QVERIFY(bouton("toolButtonEdit")->isChecked());
}

void TstFenetrePiste::champsDePose_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<double>("valeur");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("cap");
    QTest::newRow("x") << "spinBoxPoseX" << 1234.0 << 1234.0 << 0.0 << 0.0;
    QTest::newRow("y") << "spinBoxPoseY" << -2500.0 << 0.0 << -2500.0 << 0.0;
    QTest::newRow("cap") << "spinBoxPoseTheta" << 37.5 << 0.0 << 0.0 << 37.5;
    QTest::newRow("cap au-dela d'un demi-tour") << "spinBoxPoseTheta" << 270.0 << 0.0 << 0.0 << 270.0;
}

void TstFenetrePiste::champsDePose()
{
    QFETCH(QString, champ);
    QFETCH(double, valeur);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, cap);
    ZorvelItem *z = zorvel();
    QSignalSpy moved(z, &ZorvelItem::moved);
    auto *spin = w<QDoubleSpinBox>(champ.toLatin1().constData());
    QVERIFY(!spin->keyboardTracking()); // a half-typed number moves nothing
    spin->setValue(valeur);

    QCOMPARE(moved.size(), 1);
    QCOMPARE(modele->xm, x);
    QCOMPARE(modele->ym, y);
    QVERIFY(std::abs(modele->theta - cap * pi / 180) < 1e-12);
    QCOMPARE(z->pos(), QPointF(x, -y));
    // Placing shows the robot without sending it back to the origin.
    QVERIFY(z->isVisible());
    QVERIFY(bouton("toolButtonPoseZorvel")->isChecked());
    QCOMPARE(moved.size(), 1);
}

void TstFenetrePiste::depart()
{
    ZorvelItem *z = zorvel();
    auto *x = w<QDoubleSpinBox>("spinBoxPoseX");
    auto *y = w<QDoubleSpinBox>("spinBoxPoseY");
    auto *cap = w<QDoubleSpinBox>("spinBoxPoseTheta");

    // The default track starts with the reference (-4000, 4200), heading 0.
    bouton("toolButtonDepart")->click();
    QCOMPARE(modele->xm, -4000.0);
    QCOMPARE(modele->ym, 4200.0);
    QCOMPARE(modele->theta, 0.0);
    QVERIFY(z->isVisible());
    QCOMPARE(x->value(), -4000.0);
    QCOMPARE(y->value(), 4200.0);

    // The fields follow the model's own motion and the rotation buttons.
    emit modele->deplaceZorvel(-3000.4, 4100, pi / 2);
    QTRY_COMPARE(x->value(), -3000.0);
    QCOMPARE(cap->value(), 90.0);
    for (int i = 0; i < 30; ++i)
        bouton("toolButtonAntiClk")->click(); // 90 + 300: shown as 30
    QCOMPARE(cap->value(), 30.0);

    // The first reference of a track whose reference is turned and not first.
    Piste &piste = modele->piste;
    while (piste.nbPortions() > 0)
        piste.eltSupprime(0);
    piste.eltInsert(0, 1);
    piste.eltInsert(1, 0);
    piste.eltModifArg(1, 0, 100);
    piste.eltModifArg(1, 1, -200);
    piste.eltModifArg(1, 2, -45);
    bouton("toolButtonDepart")->click();
    QCOMPARE(modele->xm, 100.0);
    QCOMPARE(modele->ym, -200.0);
    QVERIFY(std::abs(modele->theta + pi / 4) < 1e-12);
    QCOMPARE(cap->value(), -45.0);

    // No reference: nothing moves.
    piste.eltSupprime(1);
    QSignalSpy moved(z, &ZorvelItem::moved);
    bouton("toolButtonDepart")->click();
    QCOMPARE(moved.size(), 0);
}

void TstFenetrePiste::poseRetenue()
{
    double x = 0;
    double y = 0;
    double cap = 0;
    QVERIFY(!poseZorvelle(x, y, cap));
    w<QDoubleSpinBox>("spinBoxPoseX")->setValue(1200);
    w<QDoubleSpinBox>("spinBoxPoseTheta")->setValue(-135);
    zorvel()->setPos(zorvel()->pos() + QPointF(0, 300)); // a drag
    QTRY_VERIFY(poseZorvelle(x, y, cap));
    QCOMPARE(lireValeur(QStringLiteral("Zorvelle/pose")), QStringLiteral("1200 -300 -135"));

    // The model's own motion is not remembered.
    emit modele->deplaceZorvel(0, 0, 0);
    QTest::qWait(400);
    QCOMPARE(lireValeur(QStringLiteral("Zorvelle/pose")), QStringLiteral("1200 -300 -135"));

    // At the next start the robot is back there, shown, and the model knows it.
    modele.reset();
    fenetre.reset();
    modele = std::make_unique<Modele>(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
    fenetre = std::make_unique<FenetrePiste>(modele.get());
    QVERIFY(!zorvel()->isVisible());
    fenetre->rechargeIni();
    QCOMPARE(modele->xm, 1200.0);
    QCOMPARE(modele->ym, -300.0);
    QVERIFY(std::abs(modele->theta + 135 * pi / 180) < 1e-12);
    QVERIFY(zorvel()->isVisible());
    QCOMPARE(w<QDoubleSpinBox>("spinBoxPoseY")->value(), -300.0);
    QCOMPARE(w<QDoubleSpinBox>("spinBoxPoseTheta")->value(), -135.0);

    // A pose being dragged when the window goes is not lost.
    zorvel()->setPos(-700, 0);
    fenetre.reset();
    QCOMPARE(lireValeur(QStringLiteral("Zorvelle/pose")), QStringLiteral("-700 0 -135"));
}

// The view brings the robot in when it is placed and when it drives off the visible part, until
// the user moves the view away from it; moving the view back onto it resumes the following.
void TstFenetrePiste::robotGardeEnVue()
{
    fenetre->resize(500, 400);
    fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
    auto *vue = w<QGraphicsView>("graphicsView");
    const auto enVue = [&] {
        return vue->viewport()->rect().intersects(
            vue->mapFromScene(zorvel()->sceneBoundingRect()).boundingRect());
    };
    for (int i = 0; i < 10; ++i)
        bouton("toolButtonZoomP")->click(); // a part of the board in view
    QScrollBar *h = vue->horizontalScrollBar();
    h->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_VERIFY(!enVue());
    bouton("toolButtonDepart")->click(); // (-4000, 4200)
    QVERIFY(enVue());

    emit modele->deplaceZorvel(3000, -3000, 0);
    QTRY_COMPARE(zorvel()->pos(), QPointF(3000, 3000));
    QTRY_VERIFY(enVue()); // within a few redraws

    h->triggerAction(QAbstractSlider::SliderToMinimum); // the user looks elsewhere
    QTRY_VERIFY(!enVue());
    // Two drive steps, a quarter of a second apart at least (the pose fields' pace, that of the
    // view's jumps too): the view stays where the user put it.
    QSignalSpy defilement(h, &QAbstractSlider::valueChanged);
    auto *x = w<QDoubleSpinBox>("spinBoxPoseX");
    for (const double xm : { 3100.0, 3150.0 }) {
        emit modele->deplaceZorvel(xm, -3000, 0);
        QTRY_COMPARE(x->value(), xm);
    }
    QCOMPARE(defilement.count(), 0);
    QVERIFY(!enVue());

    h->triggerAction(QAbstractSlider::SliderToMaximum); // back onto it
    QTRY_VERIFY(enVue());
    emit modele->deplaceZorvel(3100, 3000, 0);
    QTRY_COMPARE(zorvel()->pos(), QPointF(3100, -3000));
    QTRY_VERIFY(enVue());
}

QTEST_MAIN(TstFenetrePiste)
#include "tst_fenetrepiste.moc"
