// SPDX-License-Identifier: GPL-3.0-or-later
#include "disposition.h"

#include <QTest>

// The window arrangement on screens from 1280 x 800 up: every window inside, none over another;
// the oscilloscopes tiled where they have room of their own.
class TestDisposition : public QObject
{
    Q_OBJECT
private slots:
    void tuile_data();
    void tuile();
    void fenetrePrincipale();
    void ramene_data();
    void ramene();
    void texte_data();
    void texte();
};

namespace {

// Frame sizes as the windows report them under a window manager.
Disposition::Besoins besoins()
{
    Disposition::Besoins b;
    b.carte = QSize(447, 504);
    b.oscillos = QSize(419, 437);
    b.terminal = QSize(525, 144);
    b.zorvel = QSize(604, 716);
    b.piste = QSize(771, 701); // its tools on one line
    return b;
}

// Title bar, borders, menu and status bar around the MDI area.
constexpr int cadreHaut = 30 + 24 + 24;
constexpr int cadreLarge = 2;

} // namespace

void TestDisposition::tuile_data()
{
    QTest::addColumn<QSize>("ecran");
    QTest::addColumn<bool>("oscillosTuiles");
    QTest::newRow("1280x800") << QSize(1280, 800) << false;
    QTest::newRow("1280x1024") << QSize(1280, 1024) << false;
    QTest::newRow("1440x900") << QSize(1440, 900) << true;
    QTest::newRow("1600x1000") << QSize(1600, 1000) << true;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << true;
    QTest::newRow("2560x1440") << QSize(2560, 1440) << true;
    QTest::newRow("3840x2160") << QSize(3840, 2160) << true;
}

void TestDisposition::tuile()
{
    QFETCH(QSize, ecran);
    QFETCH(bool, oscillosTuiles);
    const QSize zone(ecran.width() - cadreLarge, ecran.height() - cadreHaut);
    const Disposition::Besoins b = besoins();
    const Disposition::Places p = Disposition::tuile(zone, b);
    const QRect tout(QPoint(0, 0), zone);
    QCOMPARE(p.oscillosTuiles, oscillosTuiles);
    QList<QPair<const char *, QRect>> places
        = { { "carte", p.carte }, { "terminal", p.terminal }, { "zorvel", p.zorvel }, { "piste", p.piste } };
    if (oscillosTuiles)
        places.append({ "oscillos", p.oscillos });
    // Usable everywhere; from 1920 x 1080 the robot gets all it asks for and the track the width
    // of its tools on one line.
    const bool grand = ecran.width() >= 1920 && ecran.height() >= 1080;
    const QSize utilisable(200, 140);
    const int zorvelMin = qMin(Disposition::largeurMinZorvel, (zone.width() - b.carte.width()) / 2);
    const QList<QSize> minimums
        = { b.carte, utilisable, QSize(grand ? b.zorvel.width() : zorvelMin, zone.height()),
            QSize(grand ? b.piste.width() : 380, Disposition::hauteurMinPiste), b.oscillos };
    int surface = 0;
    for (int i = 0; i < places.size(); ++i) {
        const auto &[nom, r] = places.at(i);
        QVERIFY2(tout.contains(r), nom);
        QVERIFY2(r.width() >= minimums.at(i).width() && r.height() >= minimums.at(i).height(), nom);
        surface += r.width() * r.height();
        for (int j = i + 1; j < places.size(); ++j)
            QVERIFY2(!r.intersects(places.at(j).second),
                     qPrintable(QStringLiteral("%1 sur %2").arg(nom, places.at(j).first)));
    }
    QCOMPARE(surface, zone.width() * zone.height());
    // The board keeps its size; the robot on the whole height (its jack plug at the bottom), the
    // track beside it, not over it.
    QCOMPARE(p.carte.size(), b.carte);
    QCOMPARE(p.zorvel.height(), zone.height());
    QCOMPARE(p.piste.top(), p.zorvel.top());
    QCOMPARE(p.piste.left(), p.zorvel.right() + 1);
    // Left closed, the oscilloscopes would open whole over the track's lower right.
    if (!oscillosTuiles) {
        QVERIFY(tout.contains(p.oscillos));
        QCOMPARE(p.oscillos.size(), b.oscillos);
        QCOMPARE(p.oscillos.bottomRight(), tout.bottomRight());
    }
}

void TestDisposition::fenetrePrincipale()
{
    // The frame, title bar included, covers exactly the available area (here under a top panel).
    const QRect disponible(0, 28, 1280, 772);
    const QMargins cadre(1, 29, 1, 1);
    const QRect client = Disposition::fenetrePrincipale(disponible, cadre);
    QCOMPARE(client.marginsAdded(cadre), disponible);
}

void TestDisposition::ramene_data()
{
    QTest::addColumn<QRect>("memorise");
    QTest::addColumn<QRect>("attendu");
    const QRect ecran(0, 0, 1280, 800);
    QTest::newRow("dedans") << QRect(10, 20, 600, 400) << QRect(10, 20, 600, 400);
    QTest::newRow("depasse a droite") << QRect(1000, 20, 600, 400) << QRect(680, 20, 600, 400);
    QTest::newRow("ecran plus grand autrefois") << QRect(1700, 900, 1900, 1000) << QRect(0, 0, 1280, 800);
    QTest::newRow("au-dessus et a gauche") << QRect(-300, -50, 600, 400) << QRect(0, 0, 600, 400);
}

void TestDisposition::ramene()
{
    QFETCH(QRect, memorise);
    QFETCH(QRect, attendu);
    QCOMPARE(Disposition::ramene(memorise, QRect(0, 0, 1280, 800)), attendu);
}

void TestDisposition::texte_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QRect>("rectangle");
    QTest::newRow("valide") << "-4,12,640,480" << QRect(-4, 12, 640, 480);
    QTest::newRow("trois nombres") << "1,2,3" << QRect();
    QTest::newRow("pas un nombre") << "1,2,x,4" << QRect();
    QTest::newRow("vide") << "" << QRect();
}

void TestDisposition::texte()
{
    QFETCH(QString, texte);
    QFETCH(QRect, rectangle);
    QCOMPARE(Disposition::rectangle(texte), rectangle);
    if (rectangle.isValid())
        QCOMPARE(Disposition::texte(rectangle), texte);
}

QTEST_GUILESS_MAIN(TestDisposition)
#include "tst_disposition.moc"
