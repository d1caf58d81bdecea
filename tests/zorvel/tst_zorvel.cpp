// SPDX-License-Identifier: GPL-3.0-or-later
#include "captircnx.h"
#include "focusitemcny.h"
#include "modele.h"
#include "moteurcnx.h"
#include "parametres.h"
#include "zorvel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {
using Champ = std::function<double &(Modele *)>;

// Model members reachable from the window's spin boxes, by a short key.
Champ champ(const QString &cle)
{
    static const QHash<QString, Champ> champs = {
        {"rayon", [](Modele *m) -> double & { return m->rayon; }},
        {"rendement", [](Modele *m) -> double & { return m->rendement; }},
        {"voie", [](Modele *m) -> double & { return m->voie; }},
        {"masse", [](Modele *m) -> double & { return m->masse; }},
        {"vf", [](Modele *m) -> double & { return m->vf; }},
        {"r1", [](Modele *m) -> double & { return m->r1; }},
        {"r2", [](Modele *m) -> double & { return m->r2; }},
        {"scotch", [](Modele *) -> double & { return Modele::scotch; }},
        {"jack.resistance", [](Modele *m) -> double & { return m->jack.resistance; }},
        {"fdc.resistance", [](Modele *m) -> double & { return m->fdc.resistance; }},
        {"moteurG.induc", [](Modele *m) -> double & { return m->moteurG->induc; }},
        {"moteurG.kphi", [](Modele *m) -> double & { return m->moteurG->kphi; }},
        {"moteurD.inertie", [](Modele *m) -> double & { return m->moteurD->inertie; }},
        {"capteur.rd", [](Modele *m) -> double & { return m->captIr[0]->rd; }},
        {"capteur.rt", [](Modele *m) -> double & { return m->captIr[0]->rt; }},
        {"capteur.x", [](Modele *m) -> double & { return m->captIr[0]->x; }},
        {"capteur.h", [](Modele *m) -> double & { return m->captIr[0]->h; }},
    };
    return champs.value(cle);
}

QImage image(const QString &nom)
{
    return QPixmap(QStringLiteral(":/images/") + nom).toImage();
}

QImage image(const QLabel *label)
{
    return label->pixmap().toImage();
}

QStringList textes(const QComboBox *combo)
{
    QStringList t;
    for (int i = 0; i < combo->count(); ++i)
        t << combo->itemText(i);
    return t;
}
} // namespace

// The robot window through its widgets and slots, on a model without emulator.
class TestZorvel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unites_data();
    void unites();
    void moteursIdentiques_data();
    void moteursIdentiques();
    void listesDePins();
    void pinCapteurRendueALaSuppression();
    void contact_data();
    void contact();
    void modeBatterie_data();
    void modeBatterie();
    void etatBatterie();
    void ajoutSuppression();
    void douzeCapteurs();
    void glisser_data();
    void glisser();
    void glisserALaSouris();
    void placementParSpinBox();
    void comparateur_data();
    void comparateur();
    void testBlanc();
    void jack();
    void finDeCourse();
    void sauveOuvre();
    void capteurRecalculeSansPiste_data();
    void capteurRecalculeSansPiste();
    void sauvegardeRefusee_data();
    void sauvegardeRefusee();
    void ouvertureAnnulee();
    void sauveSansExtension();
    void fichierPwmInverse();
    void rechargementIni_data();
    void rechargementIni();
    void fermetureCache();

private:
    template<typename T>
    T *w(const char *nom) const
    {
        T *t = fenetre->findChild<T *>(QString::fromLatin1(nom));
        if (!t)
            qFatal("widget %s introuvable", nom);
        return t;
    }
    QGraphicsScene *scene() const { return w<QGraphicsView>("graphicsView")->scene(); }
    FocusItemCNY *focus() const;
    QCheckBox *boutonFdc() const;
    QList<QGraphicsPixmapItem *> marqueursVisibles() const;
    void ajoute(int n);
    void capteurs();

    QTemporaryDir dossier;
    Modele *modele = nullptr;
    Zorvel *fenetre = nullptr;
    QString ouverture;
    QString sauvegarde;
    QStringList avertissements;
    QStringList textesAvertis;
};

void TestZorvel::initTestCase()
{
    QVERIFY(dossier.isValid());
    definirDossierIni(dossier.path());
}

void TestZorvel::init()
{
    QFile::remove(fichierIni());
    Modele::scotch = 0.9;
    Modele::moquette = 0.1;
    modele = new Modele(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
    fenetre = new Zorvel(modele);
    ouverture.clear();
    sauvegarde.clear();
    avertissements.clear();
    textesAvertis.clear();
    fenetre->choixOuverture = [this](const QString &) { return ouverture; };
    fenetre->choixSauvegarde = [this](const QString &) { return sauvegarde; };
    fenetre->avertissement = [this](QWidget *, const QString &titre, const QString &texte) {
        avertissements << titre;
        textesAvertis << texte;
    };
}

void TestZorvel::cleanup()
{
    delete fenetre;
    delete modele;
    Modele::scotch = 0.9;
    Modele::moquette = 0.1;
}

FocusItemCNY *TestZorvel::focus() const
{
    for (QGraphicsItem *item : scene()->items()) {
        if (auto *f = dynamic_cast<FocusItemCNY *>(item))
            return f;
    }
    return nullptr;
}

QCheckBox *TestZorvel::boutonFdc() const
{
    for (QGraphicsItem *item : scene()->items()) {
        if (auto *p = dynamic_cast<QGraphicsProxyWidget *>(item))
            return qobject_cast<QCheckBox *>(p->widget());
    }
    return nullptr;
}

QList<QGraphicsPixmapItem *> TestZorvel::marqueursVisibles() const
{
    QList<QGraphicsPixmapItem *> m;
    for (QGraphicsItem *item : scene()->items(Qt::AscendingOrder)) {
        auto *p = dynamic_cast<QGraphicsPixmapItem *>(item);
        if (p && p->isVisible() && !dynamic_cast<FocusItemCNY *>(item))
            m << p;
    }
    return m;
}

void TestZorvel::ajoute(int n)
{
    for (int i = 0; i < n; ++i)
        w<QToolButton>("toolButtonAdd")->click();
}

void TestZorvel::capteurs()
{
    w<QTabWidget>("tabWidget")->setCurrentWidget(w<QWidget>("tabCapteurs"));
}

// Each row: a spin box, the value shown, the model member and the value stored. Both
// directions are checked: typing stores, and the model's value is shown back.
void TestZorvel::unites_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<double>("affiche");
    QTest::addColumn<QString>("membre");
    QTest::addColumn<double>("stocke");

    QTest::newRow("diametre de roue") << "doubleDiametreRoue" << 60.0 << "rayon" << 30.0;
    QTest::newRow("rendement") << "doubleRendement" << 85.0 << "rendement" << 0.85;
    QTest::newRow("inductance") << "doubleLmotG" << 20.0 << "moteurG.induc" << 0.02;
    QTest::newRow("kphi") << "doubleKphiG" << 30.5 << "moteurG.kphi" << 30.5;
    QTest::newRow("inertie droite") << "doubleInertieD" << 55.0 << "moteurD.inertie" << 55.0;
    QTest::newRow("voie") << "doubleVoie" << 180.0 << "voie" << 180.0;
    QTest::newRow("masse") << "doubleMasse" << 3.2 << "masse" << 3.2;
    QTest::newRow("diode") << "doubleVdiode" << 0.7 << "vf" << 0.7;
    QTest::newRow("resistance jack") << "jackResistance" << 4.7 << "jack.resistance" << 4700.0;
    QTest::newRow("resistance fdc") << "fdcResistance" << 22.0 << "fdc.resistance" << 22000.0;
    QTest::newRow("pont haut") << "doublePontR1" << 2.2 << "r1" << 2200.0;
    QTest::newRow("pont bas") << "doublePontR2" << 47.0 << "r2" << 47000.0;
    QTest::newRow("scotch") << "doubleScotch" << 0.75 << "scotch" << 0.75;
    QTest::newRow("capteur rd") << "doubleRd" << 0.47 << "capteur.rd" << 470.0;
    QTest::newRow("capteur rt") << "doubleRt" << 10.0 << "capteur.rt" << 10000.0;
    QTest::newRow("capteur x") << "doubleX" << -35.0 << "capteur.x" << -35.0;
    QTest::newRow("capteur h") << "doubleH" << 8.0 << "capteur.h" << 8.0;
}

void TestZorvel::unites()
{
    QFETCH(QString, spin);
    QFETCH(double, affiche);
    QFETCH(QString, membre);
    QFETCH(double, stocke);
    ajoute(1);
    capteurs();
    auto *boite = w<QDoubleSpinBox>(spin.toLatin1().constData());
    const Champ valeur = champ(membre);
    QVERIFY(valeur);

    boite->setValue(affiche);
    QCOMPARE(valeur(modele), stocke);

    boite->setValue(boite->minimum());
    valeur(modele) = stocke;
    fenetre->viewModele();
    QCOMPARE(boite->value(), affiche);
}

void TestZorvel::moteursIdentiques_data()
{
    QTest::addColumn<bool>("differents");
    QTest::newRow("identiques") << false;
    QTest::newRow("differents") << true;
}

void TestZorvel::moteursIdentiques()
{
    QFETCH(bool, differents);
    auto *diff = w<QToolButton>("toolButtonDiffMot");
    diff->setChecked(differents);
    QCOMPARE(w<QWidget>("widgetMoteurD")->isEnabled(), differents);
    const double avant = modele->moteurD->res;

    w<QDoubleSpinBox>("doubleRmotG")->setValue(3.0);
    QCOMPARE(modele->moteurG->res, 3.0);
    QCOMPARE(modele->moteurD->res, differents ? avant : 3.0);
    QCOMPARE(w<QDoubleSpinBox>("doubleRmotD")->text(), differents ? QLocale().toString(avant, 'f', 3) + " Ohms"
                                                                 : QLocale().toString(3.0, 'f', 3) + " Ohms");
    if (!differents)
        return;

    // Making them identical again copies the five left values to the right.
    w<QDoubleSpinBox>("doubleLmotG")->setValue(12.0);
    w<QDoubleSpinBox>("doubleKphiG")->setValue(33.0);
    w<QDoubleSpinBox>("doubleI0motG")->setValue(0.8);
    w<QDoubleSpinBox>("doubleInertieG")->setValue(70.0);
    diff->setChecked(false);
    const MoteurCNX *d = modele->moteurD;
    QCOMPARE(d->res, 3.0);
    QCOMPARE(d->induc, 0.012);
    QCOMPARE(d->kphi, 33.0);
    QCOMPARE(d->i0, 0.8);
    QCOMPARE(d->inertie, 70.0);
    QCOMPARE(w<QDoubleSpinBox>("doubleKphiD")->value(), 33.0);
    QVERIFY(!w<QWidget>("widgetMoteurD")->isEnabled());
}

void TestZorvel::listesDePins()
{
    ajoute(1);
    auto *jack = w<QComboBox>("jackPin");
    auto *fdc = w<QComboBox>("fdcPin");
    auto *pont = w<QComboBox>("pontPin");
    auto *cny = w<QComboBox>("cnyPin");
    const QStringList tous = {"NC", "IO33", "IO32", "IO16", "IO35", "IO17", "IO18",
                              "IO19", "IO34", "IO39", "IO36", "IO13", "IO23"};
    QCOMPARE(textes(jack), tous);
    QCOMPARE(textes(pont), QStringList({"NC", "IO33", "IO32", "IO35", "IO34", "IO39", "IO36"}));

    jack->setCurrentIndex(jack->findText("IO33"));
    QCOMPARE(modele->jackPin, 0);
    QCOMPARE(jack->currentText(), QString("IO33"));
    QCOMPARE(w<QLabel>("schemaPinJack")->text(), QString("IO33"));
    for (QComboBox *autre : {fdc, pont, cny})
        QCOMPARE(autre->findText("IO33"), -1);

    fdc->setCurrentIndex(fdc->findText("IO35"));
    QCOMPARE(modele->fdcPin, 3);
    QCOMPARE(textes(fdc).mid(0, 2), QStringList({"IO35", "NC"}));
    QCOMPARE(pont->findText("IO35"), -1);

    jack->setCurrentIndex(jack->findText("NC"));
    QCOMPARE(modele->jackPin, -1);
    QCOMPARE(w<QLabel>("schemaPinJack")->text(), QString("NC"));
    for (QComboBox *autre : {fdc, pont, cny})
        QVERIFY(autre->findText("IO33") > 0);
}

void TestZorvel::pinCapteurRendueALaSuppression()
{
    ajoute(2);
    capteurs();
    auto *cny = w<QComboBox>("cnyPin");
    cny->setCurrentIndex(cny->findText("IO39"));
    QCOMPARE(modele->captIr[1]->pin, 8);
    QCOMPARE(w<QLabel>("schemaPinCny")->text(), QString("IO39"));
    QCOMPARE(w<QComboBox>("jackPin")->findText("IO39"), -1);

    w<QToolButton>("toolButtonSuppr")->click();
    QVERIFY(w<QComboBox>("jackPin")->findText("IO39") > 0);
    QVERIFY(w<QComboBox>("pontPin")->findText("IO39") > 0);
}

void TestZorvel::contact_data()
{
    QTest::addColumn<int>("contact");
    QTest::addColumn<int>("schema");
    QTest::addColumn<bool>("insere");
    QTest::addColumn<double>("vSortie");
    QTest::addColumn<double>("rSortie");
    QTest::addColumn<QString>("image");

    QTest::newRow("NO pull-down insere") << 0 << 1 << true << 3.3 << 100.0 << "no_down.png";
    QTest::newRow("NO pull-down retire") << 0 << 1 << false << 0.0 << 1000.0 << "no_down.png";
    QTest::newRow("NO pull-up insere") << 0 << 0 << true << 0.0 << 100.0 << "no_up.png";
    QTest::newRow("NF pull-up insere") << 1 << 0 << true << 3.3 << 1000.0 << "nc_up.png";
    QTest::newRow("NF pull-down retire") << 1 << 1 << false << 3.3 << 100.0 << "nc_down.png";
}

void TestZorvel::contact()
{
    QFETCH(int, contact);
    QFETCH(int, schema);
    QFETCH(bool, insere);
    QFETCH(double, vSortie);
    QFETCH(double, rSortie);
    QFETCH(QString, image);
    w<QCheckBox>("jack")->setChecked(insere);
    w<QComboBox>("jackSchema")->setCurrentIndex(schema);
    w<QComboBox>("jackContact")->setCurrentIndex(contact);
    QCOMPARE(modele->jack.pullup, schema == 0);
    QCOMPARE(modele->jack.contactno, contact == 0);
    QCOMPARE(modele->jack.vSortie, vSortie);
    QCOMPARE(modele->jack.rSortie, rSortie);
    QCOMPARE(::image(w<QLabel>("schemaJack")), ::image(image));

    // The limit-switch tab drives the other contact the same way.
    w<QComboBox>("fdcSchema")->setCurrentIndex(schema);
    w<QComboBox>("fdcContact")->setCurrentIndex(contact);
    QCOMPARE(::image(w<QLabel>("schemaFdc")), ::image(image));
    QCOMPARE(modele->fdc.contactno, contact == 0);
}

void TestZorvel::modeBatterie_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("vbat");
    QTest::addColumn<bool>("rs");
    QTest::addColumn<bool>("charge");
    QTest::newRow("tension constante") << 0 << true << false << false;
    QTest::newRow("resistance serie") << 1 << true << true << false;
    QTest::newRow("batterie") << 2 << false << true << true;
}

void TestZorvel::modeBatterie()
{
    QFETCH(int, mode);
    QFETCH(bool, vbat);
    QFETCH(bool, rs);
    QFETCH(bool, charge);
    auto *combo = w<QComboBox>("comboModeBatterie");
    combo->setCurrentIndex(mode == 0 ? 2 : 0);
    combo->setCurrentIndex(mode);
    QCOMPARE(modele->mode, mode);
    QCOMPARE(w<QDoubleSpinBox>("doubleVbat")->isEnabled(), vbat);
    QCOMPARE(w<QLabel>("labelVbat")->isEnabled(), vbat);
    QCOMPARE(w<QDoubleSpinBox>("doubleRs")->isEnabled(), rs);
    QCOMPARE(w<QLabel>("labelRs")->isEnabled(), rs);
    QCOMPARE(w<QSlider>("sliderCharge")->isEnabled(), charge);
}

void TestZorvel::etatBatterie()
{
    w<QComboBox>("comboModeBatterie")->setCurrentIndex(2);
    w<QSlider>("sliderCharge")->setValue(40);
    QCOMPARE(modele->soc, 40.0);
    QTRY_COMPARE(w<QLabel>("labelChargeVal")->text(), QString("40 %")); // at the display's pace

    modele->soc = 72.6;
    modele->tensionBatterie = 12.3456;
    modele->courantTotal = 0.5;
    emit modele->batterieChange();
    QTRY_COMPARE(w<QSlider>("sliderCharge")->value(), 73); // at the display's pace
    QCOMPARE(modele->soc, 72.6);
    QCOMPARE(w<QLabel>("labelVPile")->text(), QLocale().toString(12.346, 'f', 3) + " V");
    QCOMPARE(w<QLabel>("labelIPile")->text(), QLocale().toString(0.5, 'f', 3) + " A");

    emit modele->batterieVide();
    QCOMPARE(avertissements, QStringList({"Batterie déchargée"}));
}

void TestZorvel::ajoutSuppression()
{
    capteurs();
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("0/0"));
    QVERIFY(w<QToolButton>("toolButtonAdd")->isEnabled());
    QVERIFY(!w<QToolButton>("toolButtonSuppr")->isEnabled());
    QVERIFY(!w<QComboBox>("cnyPin")->isEnabled());
    QVERIFY(!w<QDoubleSpinBox>("doubleX")->isEnabled());

    ajoute(5);
    QCOMPARE(modele->captIr.size(), 5);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("5/5"));
    QCOMPARE(marqueursVisibles().size(), 5);
    QVERIFY(focus()->isVisible());
    QVERIFY(!w<QToolButton>("buttonNext")->isEnabled());
    QVERIFY(w<QToolButton>("buttonPrev")->isEnabled());

    w<QToolButton>("toolButtonSuppr")->click();
    QCOMPARE(modele->captIr.size(), 4);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("4/4"));
    QCOMPARE(marqueursVisibles().size(), 4);

    for (int i = 0; i < 4; ++i)
        w<QToolButton>("toolButtonSuppr")->click();
    QVERIFY(modele->captIr.isEmpty());
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("0/0"));
    QVERIFY(w<QToolButton>("toolButtonAdd")->isEnabled());
    for (const char *nom : {"toolButtonSuppr", "buttonPrev", "buttonNext"})
        QVERIFY2(!w<QToolButton>(nom)->isEnabled(), nom);
    QVERIFY(!focus()->isVisible());
    QVERIFY(marqueursVisibles().isEmpty());

    ajoute(1);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("1/1"));
    const CaptIrCNX defaut;
    QCOMPARE(modele->captIr[0]->rt, defaut.rt);
    QCOMPARE(w<QDoubleSpinBox>("doubleY")->value(), defaut.y);
}

void TestZorvel::douzeCapteurs()
{
    capteurs();
    ajoute(12);
    QCOMPARE(modele->captIr.size(), 12);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("12/12"));
    QVERIFY(!w<QToolButton>("toolButtonAdd")->isEnabled());
    QVERIFY(!w<QToolButton>("buttonNext")->isEnabled());
    for (int i = 0; i < 11; ++i)
        w<QToolButton>("buttonPrev")->click();
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("1/12"));
    QVERIFY(!w<QToolButton>("buttonPrev")->isEnabled());
    QVERIFY(w<QToolButton>("buttonNext")->isEnabled());
    w<QToolButton>("buttonNext")->click();
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("2/12"));
}

void TestZorvel::glisser_data()
{
    QTest::addColumn<QPointF>("cible");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("dans la zone") << QPointF(43.5, 118.5) << 40.0 << -100.0;
    QTest::newRow("loin a gauche") << QPointF(-900.0, 118.5) << -120.0 << -100.0;
    QTest::newRow("loin a droite") << QPointF(900.0, 118.5) << 120.0 << -100.0;
    QTest::newRow("vers le haut") << QPointF(43.5, -500.0) << 40.0 << 0.0;
    QTest::newRow("vers le bas") << QPointF(43.5, 900.0) << 40.0 << -240.0;
}

void TestZorvel::glisser()
{
    QFETCH(QPointF, cible);
    QFETCH(double, x);
    QFETCH(double, y);
    capteurs();
    ajoute(2);
    FocusItemCNY *f = focus();
    QVERIFY(f);
    f->setPos(cible);
    QCOMPARE(w<QDoubleSpinBox>("doubleX")->value(), x);
    QCOMPARE(w<QDoubleSpinBox>("doubleY")->value(), y);
    QCOMPARE(modele->captIr[1]->x, x);
    QCOMPARE(modele->captIr[1]->y, y);
    QCOMPARE(modele->captIr[0]->x, CaptIrCNX().x);
    QCOMPARE(marqueursVisibles().at(1)->pos(), f->pos());
}

// A real drag through the view: the marker is grabbed anywhere inside its frame.
void TestZorvel::glisserALaSouris()
{
    capteurs();
    ajoute(1);
    auto *vue = w<QGraphicsView>("graphicsView");
    QWidget *zone = vue->viewport();
    const auto souris = [zone](QEvent::Type type, QPoint p, Qt::MouseButton bouton, Qt::MouseButtons boutons) {
        QMouseEvent e(type, p, zone->mapToGlobal(p), bouton, boutons, Qt::NoModifier);
        QApplication::sendEvent(zone, &e);
    };
    const QPoint depart = vue->mapFromScene(QPointF(0.0, 1.25 * 4.5));
    souris(QEvent::MouseButtonPress, depart, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 5; ++k)
        souris(QEvent::MouseMove, depart + QPoint(5 * k, 10 * k), Qt::NoButton, Qt::LeftButton);
    souris(QEvent::MouseButtonRelease, depart + QPoint(25, 50), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(modele->captIr[0]->x, 20.0);
    QCOMPARE(modele->captIr[0]->y, -44.5);
    QCOMPARE(w<QDoubleSpinBox>("doubleY")->value(), -44.5);
}

void TestZorvel::placementParSpinBox()
{
    capteurs();
    ajoute(3);
    w<QToolButton>("buttonPrev")->click();
    w<QDoubleSpinBox>("doubleX")->setValue(40.0);
    w<QDoubleSpinBox>("doubleY")->setValue(-100.0);
    QCOMPARE(marqueursVisibles().at(1)->pos(), QPointF(43.5, 118.5));
    QCOMPARE(focus()->pos(), QPointF(43.5, 118.5));
    QCOMPARE(modele->captIr[1]->y, -100.0);

    // Markers stay on every tab; the focus marker and the sensor panel only on the sensor tab.
    w<QTabWidget>("tabWidget")->setCurrentIndex(0);
    QCOMPARE(marqueursVisibles().size(), 3);
    QVERIFY(!focus()->isVisible());
    QVERIFY(w<QWidget>("widgetExtension")->isHidden());
    capteurs();
    QVERIFY(focus()->isVisible());
    QVERIFY(!w<QWidget>("widgetExtension")->isHidden());
}

void TestZorvel::comparateur_data()
{
    QTest::addColumn<int>("pullup");
    QTest::addColumn<int>("comparateur");
    QTest::addColumn<QString>("imageComp");
    QTest::addColumn<QString>("imageCny");
    QTest::newRow("sans, pull-up") << 0 << 0 << "sch_nocomp_up.png" << "sch_cny_up.png";
    QTest::newRow("superieur, pull-up") << 0 << 1 << "sch_comp_pos_up.png" << "sch_cny_up.png";
    QTest::newRow("inferieur, pull-down") << 1 << 2 << "sch_comp_neg_down.png" << "sch_cny_down.png";
    QTest::newRow("sans, pull-down") << 1 << 0 << "sch_nocomp_down.png" << "sch_cny_down.png";
}

void TestZorvel::comparateur()
{
    QFETCH(int, pullup);
    QFETCH(int, comparateur);
    QFETCH(QString, imageComp);
    QFETCH(QString, imageCny);
    capteurs();
    ajoute(1);
    w<QComboBox>("comboComparateur")->setCurrentIndex(comparateur == 0 ? 1 : 0);
    w<QComboBox>("comboComparateur")->setCurrentIndex(comparateur);
    w<QComboBox>("cnySchPullup")->setCurrentIndex(pullup);
    const CaptIrCNX *s = modele->captIr[0];
    QCOMPARE(s->nocomp, comparateur == 0);
    QCOMPARE(s->sup, comparateur != 2);
    QCOMPARE(s->pullup, pullup == 0);
    QCOMPARE(w<QDoubleSpinBox>("doubleRc")->isEnabled(), comparateur != 0);
    QCOMPARE(w<QDoubleSpinBox>("doubleVseuil")->isEnabled(), comparateur != 0);
    QCOMPARE(::image(w<QLabel>("sch_comp")), ::image(imageComp));
    QCOMPARE(::image(w<QLabel>("sch_cny")), ::image(imageCny));
}

void TestZorvel::testBlanc()
{
    capteurs();
    ajoute(1);
    CaptIrCNX *s = modele->captIr[0];
    s->modeTest = false;
    const QString moquette = w<QLabel>("labelV0")->text();
    QCOMPARE(moquette, QLocale().toString(s->vCapteur, 'f', 3) + " V");

    auto *blanc = w<QCheckBox>("checkBoxTestBlanc");
    blanc->setChecked(true);
    QVERIFY(s->modeTest);
    QVERIFY(s->testScotch);
    QCOMPARE(marqueursVisibles().at(0)->pixmap().toImage(), image("cny70blanc.png"));
    QVERIFY(w<QLabel>("labelV0")->text() != moquette);
    QCOMPARE(w<QLabel>("labelVs")->text(), QLocale().toString(s->vSortie, 'f', 3) + " V");

    blanc->setChecked(false);
    QVERIFY(!s->testScotch);
    QCOMPARE(marqueursVisibles().at(0)->pixmap().toImage(), image("cny70bleu.png"));
    QCOMPARE(w<QLabel>("labelV0")->text(), moquette);
}

void TestZorvel::jack()
{
    auto *jack = w<QCheckBox>("jack");
    QVERIFY(jack->isChecked());
    QVERIFY(modele->jack.actionne);
    fenetre->jackToggle();
    QVERIFY(!jack->isChecked());
    QVERIFY(!modele->jack.actionne);
    QTest::mouseClick(jack, Qt::LeftButton, {}, QPoint(30, 17));
    QVERIFY(jack->isChecked());
    QVERIFY(modele->jack.actionne);
}

void TestZorvel::finDeCourse()
{
    QCheckBox *bouton = boutonFdc();
    QVERIFY(bouton);
    fenetre->appuiFdc();
    QVERIFY(bouton->isDown());
    QVERIFY(modele->fdc.actionne);
    fenetre->relacheFdc();
    QVERIFY(!bouton->isDown());
    QVERIFY(!modele->fdc.actionne);

    // A click presses and releases the switch; the button never stays checked.
    QTest::mousePress(bouton, Qt::LeftButton, {}, QPoint(43, 15));
    QVERIFY(modele->fdc.actionne);
    QTest::mouseRelease(bouton, Qt::LeftButton, {}, QPoint(43, 15));
    QVERIFY(!modele->fdc.actionne);
    QVERIFY(!bouton->isChecked());

    // The model's state (an obstacle met on the track) shows as checked.
    modele->fdc.actionne = true;
    emit modele->fdcChange();
    QVERIFY(bouton->isChecked());
}

void TestZorvel::sauveSansExtension()
{
    sauvegarde = dossier.filePath("etudiant2");
    w<QToolButton>("saveButton")->click();
    QVERIFY(!QFile::exists(sauvegarde));
    QVERIFY(QFile::exists(sauvegarde + ".zvl"));
    QCOMPARE(derniereZorvelle(), sauvegarde + ".zvl");
}

void TestZorvel::sauveOuvre()
{
    capteurs();
    ajoute(2);
    w<QDoubleSpinBox>("doubleVoie")->setValue(175.0);
    w<QComboBox>("jackPin")->setCurrentIndex(w<QComboBox>("jackPin")->findText("IO13"));
    w<QDoubleSpinBox>("doubleX")->setValue(25.0);
    w<QToolButton>("toolButtonDiffMot")->setChecked(true);
    w<QDoubleSpinBox>("doubleRmotD")->setValue(4.5);

    sauvegarde = dossier.filePath("robot.zvl");
    w<QToolButton>("saveButton")->click();
    QVERIFY(QFile::exists(sauvegarde));
    QCOMPARE(derniereZorvelle(), sauvegarde);

    w<QDoubleSpinBox>("doubleVoie")->setValue(300.0);
    w<QComboBox>("jackPin")->setCurrentIndex(w<QComboBox>("jackPin")->findText("NC"));
    w<QToolButton>("toolButtonAdd")->click();
    w<QDoubleSpinBox>("doubleRmotD")->setValue(1.0);
    sauverDerniereZorvelle(QString());

    ouverture = sauvegarde;
    w<QToolButton>("openButton")->click();
    QCOMPARE(derniereZorvelle(), sauvegarde);
    QCOMPARE(modele->voie, 175.0);
    QCOMPARE(w<QDoubleSpinBox>("doubleVoie")->value(), 175.0);
    QCOMPARE(modele->jackPin, Modele::pinIndex("IO13"));
    QCOMPARE(w<QComboBox>("jackPin")->currentText(), QString("IO13"));
    QCOMPARE(w<QLabel>("schemaPinJack")->text(), QString("IO13"));
    QCOMPARE(modele->captIr.size(), 2);
    QCOMPARE(w<QLabel>("labelNumero")->text(), QString("2/2"));
    QCOMPARE(w<QDoubleSpinBox>("doubleX")->value(), 25.0);
    QCOMPARE(w<QDoubleSpinBox>("doubleRmotD")->value(), 4.5);
}

// A sensor edited in the window is recomputed without the track (carpet), as the file reader
// does; the track comes back at the next sensor step.
void TestZorvel::capteurRecalculeSansPiste_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<double>("valeur");
    QTest::newRow("seuil") << "doubleVseuil" << 1.0;
    QTest::newRow("resistance de charge") << "doubleRt" << 30.0;
    QTest::newRow("hauteur") << "doubleH" << 6.0;
    QTest::newRow("position x") << "doubleX" << 1.0;
}

void TestZorvel::capteurRecalculeSansPiste()
{
    QFETCH(QString, spin);
    QFETCH(double, valeur);
    capteurs();
    ajoute(1);
    QVERIFY(modele->piste.open(QStringLiteral(":/piste001.pis")));
    // The sensor (120 mm ahead of the axle) over the middle of the first line's tape.
    modele->zorvelSurPiste(-3500.0, 4200.0, 0.0);
    CaptIrCNX *s = modele->captIr.at(0);
    const double surScotch = s->vCapteur;

    w<QDoubleSpinBox>(qPrintable(spin))->setValue(valeur);

    CaptIrCNX moquette = *s;
    moquette.notifie = nullptr;
    moquette.calculeSortie(nullptr);
    QVERIFY(moquette.vCapteur > surScotch + 0.5);
    QCOMPARE(s->vCapteur, moquette.vCapteur);
}

void TestZorvel::sauvegardeRefusee_data()
{
    QTest::addColumn<QString>("chemin");   // relative to the test folder
    QTest::newRow("dossier absent") << "absent/robot.zvl";
    QTest::newRow("un dossier") << "dossier.zvl";
}

void TestZorvel::sauvegardeRefusee()
{
    QFETCH(QString, chemin);
    QVERIFY(QDir(dossier.path()).mkpath("dossier.zvl"));
    const QString precedent = dossier.filePath("precedent.zvl");
    sauverDerniereZorvelle(precedent);

    sauvegarde = dossier.filePath(chemin);
    w<QToolButton>("saveButton")->click();

    QCOMPARE(avertissements, QStringList{"Velorin"});
    const QString texte = textesAvertis.value(0);
    QVERIFY2(texte.contains(QString::fromUtf8("« ") + sauvegarde + QString::fromUtf8(" » : ")), qPrintable(texte));
    QVERIFY2(texte.section(QString::fromUtf8(" » : "), 1).size() > 2, qPrintable(texte));   // the reason
    QCOMPARE(derniereZorvelle(), precedent);
    QVERIFY(!QFileInfo(sauvegarde).isFile());
}

void TestZorvel::ouvertureAnnulee()
{
    w<QDoubleSpinBox>("doubleVoie")->setValue(190.0);
    w<QToolButton>("openButton")->click();
    w<QToolButton>("saveButton")->click();
    QCOMPARE(modele->voie, 190.0);
    QVERIFY(derniereZorvelle().isEmpty());

    // An unreadable file keeps the values but is still remembered.
    ouverture = dossier.filePath("absent.zvl");
    w<QToolButton>("openButton")->click();
    QCOMPARE(modele->voie, 190.0);
    QCOMPARE(derniereZorvelle(), ouverture);
}

void TestZorvel::fichierPwmInverse()
{
    const QString chemin = dossier.filePath("inverse.zvl");
    {
        Modele autre(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
        autre.setPwm1AGauche(false);
        autre.sauve(chemin);
    }
    ouverture = chemin;
    w<QToolButton>("openButton")->click();
    QVERIFY(!modele->pwm1agauche);
    QCOMPARE(w<QLabel>("motGPin")->text(), QString("IO27\n(PWM2)"));
    QCOMPARE(w<QLabel>("motDPin")->text(), QString("IO26\n(PWM1)"));

    w<QPushButton>("motPinsButton")->click();
    QVERIFY(modele->pwm1agauche);
    QCOMPARE(w<QLabel>("motGPin")->text(), QString("IO26\n(PWM1)"));
}

void TestZorvel::rechargementIni_data()
{
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<double>("voie");
    QTest::addColumn<bool>("annonce");   // "Zorvelle rechargee depuis l'ini" logged
    QTest::newRow("rien dans l'ini") << QString() << 230.0 << false;
    QTest::newRow("fichier absent") << "absent.zvl" << 230.0 << false;
    QTest::newRow("fichier illisible") << "casse.zvl" << 230.0 << false;
    QTest::newRow("fichier present") << "dernier.zvl" << 210.0 << true;
}

namespace {

QStringList messagesDebug;

void noteDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        messagesDebug << message;
}

} // namespace

void TestZorvel::rechargementIni()
{
    QFETCH(QString, fichier);
    QFETCH(double, voie);
    {
        Modele autre(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
        autre.voie = 210.0;
        autre.sauve(dossier.filePath("dernier.zvl"));
    }
    QFETCH(bool, annonce);
    {
        QFile casse(dossier.filePath("casse.zvl"));
        QVERIFY(casse.open(QIODevice::WriteOnly));
        casse.write("<zorvel><params><voie>180</voie>");
    }
    if (!fichier.isEmpty())
        sauverDerniereZorvelle(dossier.filePath(fichier));
    messagesDebug.clear();
    QLoggingCategory *categorie = QLoggingCategory::defaultCategory();
    const bool debugAvant = categorie->isDebugEnabled();
    categorie->setEnabled(QtDebugMsg, true);
    const QtMessageHandler precedent = qInstallMessageHandler(noteDebug);
    fenetre->rechargerZorvelleIni();
    qInstallMessageHandler(precedent);
    categorie->setEnabled(QtDebugMsg, debugAvant);
    QCOMPARE(!messagesDebug.filter(QStringLiteral("Zorvelle rechargee depuis l'ini:")).isEmpty(), annonce);
    QCOMPARE(modele->voie, voie);
    QCOMPARE(w<QDoubleSpinBox>("doubleVoie")->value(), voie);
}

void TestZorvel::fermetureCache()
{
    QWidget parent;
    fenetre->setParent(&parent);
    parent.show();
    QSignalSpy cache(fenetre, &Zorvel::estCache);
    QVERIFY(!fenetre->close());
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.at(0).at(0).toBool(), true);
    QVERIFY(parent.isHidden());
    fenetre->setParent(nullptr);
}

QTEST_MAIN(TestZorvel)
#include "tst_zorvel.moc"
