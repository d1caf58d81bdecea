// SPDX-License-Identifier: GPL-3.0-or-later
#include "lcdscreen.h"
#include "lcdscreenview.h"
#include "ledalpha.h"

#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QtTest>

// The dot-matrix LCD view and the LED widget.
class TstLcdScreenView : public QObject
{
    Q_OBJECT

private:
    // The picture of what the view has drawn so far.
    static QImage dessin(LcdScreenView &vue)
    {
        QImage image(288, 64, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        vue.scene()->render(&p, QRectF(0, 0, 288, 64), QRectF(0, 0, 288, 64));
        return image;
    }
    // The picture once every change noted is drawn.
    static QImage rendu(LcdScreenView &vue)
    {
        vue.actualise();
        return dessin(vue);
    }
    // Alpha of the top-left pixel of dot (c, r) of cell (x, y).
    static int alphaPoint(const QImage &im, int x, int y, int c, int r)
    {
        return qAlpha(im.pixel(18 * x + 3 * c, 32 * y + 4 * r));
    }
    static void ecrisTexte(LcdScreen &ecran, const QByteArray &texte)
    {
        for (char ch : texte)
            ecran.ecrisLcd(true, quint8(ch));
    }

private slots:
    void invisibleAvantOpacite();
    void glyphes_data();
    void glyphes();
    void modifieUneCellule();
    void retroEclairage();
    void ecranMonte();
    void rafaleAuRythmeDeLAffichage();
    void led_data();
    void led();
    void ledCouleurs();
};

void TstLcdScreenView::invisibleAvantOpacite()
{
    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    QCOMPARE(vue.scene()->sceneRect(), QRectF(0, 0, 288, 64));

    const QImage avant = rendu(vue);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 288; ++x)
            QCOMPARE(qAlpha(avant.pixel(x, y)), 0);

    vue.setOpacity(1.0);
    const QImage apres = rendu(vue);
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 2; ++y) {
            QVERIFY(qAbs(alphaPoint(apres, x, y, 0, 0) - 38) <= 1);  // unlit dots at 15 %
            QVERIFY(qAbs(alphaPoint(apres, x, y, 4, 6) - 38) <= 1);
            QCOMPARE(qAlpha(apres.pixel(18 * x + 16, 32 * y + 30)), 0);  // gap between cells
        }
    }
}

void TstLcdScreenView::glyphes_data()
{
    QTest::addColumn<int>("cellule");
    QTest::addColumn<int>("rang");
    QTest::addColumn<QString>("points");  // the 5 dots of that row: '.' lit, ' ' unlit

    // "Bonjour" then the yen sign and the right arrow on row 0.
    QTest::newRow("B haut") << 0 << 0 << ".... ";
    QTest::newRow("B milieu") << 0 << 3 << ".... ";
    QTest::newRow("o") << 1 << 3 << ".   .";
    QTest::newRow("o haut vide") << 1 << 0 << "     ";
    QTest::newRow("n") << 2 << 2 << ". .. ";
    QTest::newRow("j point") << 3 << 0 << "   . ";
    QTest::newRow("j bas") << 3 << 6 << " ..  ";
    QTest::newRow("u") << 5 << 6 << " .. .";
    QTest::newRow("r") << 6 << 3 << "..  .";
    QTest::newRow("yen, pas barre oblique") << 7 << 0 << ".   .";
    QTest::newRow("yen barres") << 7 << 2 << ".....";
    QTest::newRow("yen pied") << 7 << 6 << "  .  ";
    QTest::newRow("fleche, pas tilde") << 8 << 3 << ".....";
    QTest::newRow("fleche pointe") << 8 << 1 << "  .  ";
    QTest::newRow("bloc plein 0xFF") << 9 << 4 << ".....";
    QTest::newRow("0x10 vide") << 10 << 3 << "     ";
    QTest::newRow("0x80 vide") << 11 << 3 << "     ";
    QTest::newRow("katakana 0xB1") << 12 << 0 << ".....";
}

void TstLcdScreenView::glyphes()
{
    QFETCH(int, cellule);
    QFETCH(int, rang);
    QFETCH(QString, points);

    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    ecran.allume();
    ecran.ecrisLcd(false, 0x01);
    ecrisTexte(ecran, QByteArray("Bonjour\x5C\x7E\xFF\x10\x80\xB1"));
    ecran.setContraste(255);
    const QImage im = rendu(vue);

    for (int c = 0; c < 5; ++c) {
        const bool allume = points.at(c) == QLatin1Char('.');
        const QRgb point = im.pixel(18 * cellule + 3 * c, 4 * rang);
        const QRgb ombre = im.pixel(18 * cellule + 3 * c + 2, 4 * rang);
        // Over the white backlight: lit dots black with a 64 grey shadow, unlit ones at 15 %.
        if (allume) {
            QCOMPARE(point, qRgb(0, 0, 0));
            QCOMPARE(ombre, qRgb(64, 64, 64));
        } else {
            QVERIFY2(qAbs(qGray(point) - 217) <= 1, qPrintable(QStringLiteral("dot %1: %2").arg(c).arg(qGray(point))));
            QVERIFY(qAbs(qGray(ombre) - 226) <= 1);
        }
    }
}

void TstLcdScreenView::modifieUneCellule()
{
    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    vue.setOpacity(1.0);
    const QImage avant = rendu(vue);

    vue.modifie(16, 0, 0x41);  // out of range: ignored
    vue.modifie(0, 2, 0x41);
    vue.modifie(-1, 0, 0x41);
    vue.modifie(0, 0, 256);
    QCOMPARE(rendu(vue), avant);

    vue.modifie(15, 1, 0x41);
    const QImage apres = rendu(vue);
    const QRect celluleA(270, 32, 18, 32);
    int differences = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 288; ++x) {
            if (avant.pixel(x, y) != apres.pixel(x, y)) {
                QVERIFY(celluleA.contains(x, y));
                ++differences;
            }
        }
    }
    QVERIFY(differences > 0);
    QCOMPARE(alphaPoint(apres, 15, 1, 0, 4), 255);  // bar of the A
}

void TstLcdScreenView::retroEclairage()
{
    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    ecran.allume();  // white backlight, top row of full blocks
    ecran.setContraste(255);

    QImage im = rendu(vue);
    QCOMPARE(im.pixel(16, 30), qRgba(255, 255, 255, 255));
    QCOMPARE(im.pixel(0, 0), qRgba(0, 0, 0, 255));

    vue.setBacklightColor(0, 255, 255, 255);
    im = rendu(vue);
    QCOMPARE(im.pixel(16, 30), qRgba(0, 255, 255, 255));
    const QRgb eteint = im.pixel(0, 32);  // unlit dot over cyan: slightly darker cyan
    QCOMPARE(qAlpha(eteint), 255);
    QVERIFY(qRed(eteint) <= 1 && qGreen(eteint) > 200 && qGreen(eteint) < 230);

    ecran.eteint();  // transparent backlight, characters hidden
    im = rendu(vue);
    QCOMPARE(qAlpha(im.pixel(16, 30)), 0);
    QCOMPARE(qAlpha(im.pixel(0, 0)), 0);
    QCOMPARE(vue.scene()->sceneRect(), QRectF(0, 0, 288, 64));
}

// The view over the module's picture, as the board panel shows it. Set VELORIN_CAPTURE_LCD to a
// file name to save the picture.
void TstLcdScreenView::ecranMonte()
{
    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    ecran.allume();
    ecran.ecrisLcd(false, 0x01);
    ecrisTexte(ecran, "Bonjour Velorin!");
    ecran.ecrisLcd(false, 0xC0);
    ecrisTexte(ecran, "Tension \x7E 3.3V \x5C");
    vue.setBacklightColor(0, 255, 255, 255);
    ecran.setContraste(255);

    QWidget fenetre;
    fenetre.setFixedSize(400, 200);
    QLabel photo(&fenetre);
    photo.setGeometry(0, 0, 400, 200);
    photo.setPixmap(QPixmap(QStringLiteral(":/images/lcd.png")));
    QGraphicsView lcd(&fenetre);
    lcd.setGeometry(46, 55, 288, 64);
    lcd.setFrameShape(QFrame::NoFrame);
    lcd.setStyleSheet(QStringLiteral("background: transparent"));
    lcd.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lcd.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lcd.setScene(vue.scene());

    vue.actualise();
    const QImage image = fenetre.grab().toImage();
    QCOMPARE(image.size(), QSize(400, 200));
    QCOMPARE(QColor(image.pixel(46 + 16, 55 + 30)), QColor(0, 255, 255));
    QCOMPARE(QColor(image.pixel(46 + 18 * 15 + 3 * 2, 55)), QColor(Qt::black));  // the '!'

    const QByteArray capture = qgetenv("VELORIN_CAPTURE_LCD");
    if (!capture.isEmpty())
        QVERIFY(image.save(QString::fromLocal8Bit(capture)));
}

// A firmware rewriting the screen in a tight loop: nothing is drawn at each write; the next turn
// of the display draws the last text.
void TstLcdScreenView::rafaleAuRythmeDeLAffichage()
{
    LcdScreen ecran;
    LcdScreenView vue(&ecran);
    ecran.allume();
    ecran.setContraste(255);
    const QImage avant = rendu(vue);
    for (int i = 0; i < 1000; ++i) {
        ecran.ecrisLcd(false, 0x80);
        ecrisTexte(ecran, QByteArray::number(i).rightJustified(16, ' '));
    }
    QCOMPARE(dessin(vue), avant); // only noted so far
    LcdScreen attendu;
    LcdScreenView vueAttendue(&attendu);
    attendu.allume();
    attendu.setContraste(255);
    attendu.ecrisLcd(false, 0x80);
    ecrisTexte(attendu, QByteArray("999").rightJustified(16, ' '));
    const QImage image = rendu(vueAttendue);
    QTRY_COMPARE(dessin(vue), image);
}

void TstLcdScreenView::led_data()
{
    QTest::addColumn<QString>("appels");  // "I<A>" setCourant, "M<A>" setCourantMax
    QTest::addColumn<double>("allumee");
    QTest::addColumn<double>("eteinte");

    QTest::newRow("neuve") << "" << 0.0 << 1.0;
    QTest::newRow("0.01") << "I0.01" << 0.5 << 0.5;
    QTest::newRow("0.05 plafonne") << "I0.05" << 1.0 << 0.0;
    QTest::newRow("meme valeur deux fois") << "I0.01 I0.01" << 0.5 << 0.5;
    QTest::newRow("retour a 0") << "I0.02 I0" << 0.0 << 1.0;
    QTest::newRow("negatif eteint") << "I-0.01" << 0.0 << 1.0;
    QTest::newRow("pleine echelle doublee") << "I0.02 M0.04" << 0.5 << 0.5;
    QTest::newRow("plafond a l'ancienne echelle") << "I0.05 M0.04" << 0.5 << 0.5;
    QTest::newRow("nouvelle echelle puis courant") << "M0.04 I0.03" << 0.75 << 0.25;
    QTest::newRow("echelle nulle") << "M0 I0.01" << 0.0 << 1.0;
}

void TstLcdScreenView::led()
{
    QFETCH(QString, appels);
    QFETCH(double, allumee);
    QFETCH(double, eteinte);

    LedAlpha led;
    const QStringList liste = appels.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &a : liste) {
        const double valeur = a.mid(1).toDouble();
        if (a.startsWith(QLatin1Char('I')))
            led.setCourant(valeur);
        else
            led.setCourantMax(valeur);
    }
    QCOMPARE(led.opaciteAllumee(), allumee);
    QCOMPARE(led.opaciteEteinte(), eteinte);
}

void TstLcdScreenView::ledCouleurs()
{
    LedAlpha led;
    led.setFixedSize(31, 31);
    led.setCourant(0.01);
    QMap<int, QImage> images;
    for (int k : {0, 1, 2, 7}) {
        led.setCouleur(k);
        QCOMPARE(led.opaciteAllumee(), 0.5);
        images[k] = led.grab().toImage();
    }
    QVERIFY(images[0] != images[1]);
    QVERIFY(images[1] != images[2]);
    QVERIFY(images[2] != images[0]);
    QCOMPARE(images[7], images[0]);  // any other value is green

    // The pictures are really there: the centre of the green LED is coloured.
    const QColor centre = images[0].pixelColor(15, 15);
    QVERIFY2(centre.green() > centre.red() && centre.green() > centre.blue(), qPrintable(centre.name()));
}

QTEST_MAIN(TstLcdScreenView)
#include "tst_lcdscreenview.moc"
