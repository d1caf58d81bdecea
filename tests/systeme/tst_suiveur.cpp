#include "esp32backend.h"
#include "modele.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// The example line follower, run by the stand-in, drives the robot model along the
// first straight of the default track.
class TestSuiveur : public QObject
{
    Q_OBJECT
private slots:
    void suitLaPremiereDroite();
};

void TestSuiveur::suitLaPremiereDroite()
{
#if !defined(FIRMWARE_SUIVEUR)
    QSKIP("example firmwares not built");
#else
    Modele m;
    QVERIFY(m.piste.open(QStringLiteral(":/piste001.pis")));
    QVERIFY(m.open(QStringLiteral(ZORVELLE_SUIVEUR)));
    QCOMPARE(m.captIr.size(), 4);
    // Near the start of the first line (repere at -4000, 4200, heading 0), 5 mm to its
    // left and turned 3 degrees away from it: the firmware has to steer back.
    m.zorvelSurPiste(-4000.0, 4205.0, 3.0);
    QVERIFY(m.setFirmware(QStringLiteral(FIRMWARE_SUIVEUR)));

    QByteArray serie;
    connect(m.backend, &Esp32Backend::uartTx, this, [&serie](int uart, char c) {
        if (uart == 0)
            serie.append(c);
    });
    double ecartMax = 0.0;
    double ecartFin = 0.0;
    double xFin = -4000.0;
    connect(&m, &Modele::deplaceZorvel, this, [&](double x, double y, double theta) {
        // Lateral distance of the front point (where the sensors are) from the line y = 4200.
        ecartFin = std::abs(y + 120.0 * std::sin(theta) - 4200.0);
        ecartMax = std::max(ecartMax, ecartFin);
        xFin = x;
    });

    m.startEsp32();
    // The firmware waits for the jack to be seen inserted, then pulled.
    QTRY_VERIFY_WITH_TIMEOUT(serie.contains("Pret"), 10000);
    m.retireJack(true);
    QTRY_VERIFY_WITH_TIMEOUT(serie.contains("Suivi de ligne"), 5000);

    QElapsedTimer chrono;
    chrono.start();
    QTRY_VERIFY_WITH_TIMEOUT(xFin > -1000.0, 20000);
    qInfo("3 m of line in %.1f s, largest gap to the line %.1f mm, %.1f mm at the end",
          chrono.elapsed() / 1000.0, ecartMax, ecartFin);
    // The sensors span 48 mm: the tape stayed under them, and the robot came back onto the line.
    QVERIFY2(ecartMax < 20.0, qPrintable(QStringLiteral("largest gap %1 mm").arg(ecartMax)));
    QVERIFY2(ecartFin < 3.0, qPrintable(QStringLiteral("gap at the end %1 mm").arg(ecartFin)));
    m.shutdownEsp32();
#endif
}

QTEST_MAIN(TestSuiveur)
#include "tst_suiveur.moc"
