#include "esp32backend.h"
#include "modele.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Power, reset and firmware paths of the model, through the stand-in emulator library.
class TestModele : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sansBibliotheque();
    void firmwareRefuse();
    void cycleAlimentation();
    void firmwareRechargeEnMarche();
    void entreesEtSortiesParLeFirmware();

private:
    QString image(const QString &nom, char motif);
    QTemporaryDir dossier;
};

void TestModele::initTestCase()
{
    QVERIFY(dossier.isValid());
    QVERIFY2(QFile::exists(Esp32Backend::cheminBibliothequeParDefaut()), "stand-in library not built");
}

QString TestModele::image(const QString &nom, char motif)
{
    // A complete 4 MiB flash image: the stand-in boots it as an erased board.
    const QString chemin = dossier.filePath(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray octets(4 * 1024 * 1024, '\xff');
    octets[0x100] = motif;
    f.write(octets);
    return chemin;
}

void TestModele::sansBibliotheque()
{
    Modele m(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
    QVERIFY(!m.backend->isInitialised());
    m.startEsp32();
    // The board is powered even without an emulator: timers run, the LCD shows its power-on state.
    QVERIFY(m.alimente);
    QVERIFY(m.timerPwm->isActive());
    QVERIFY(m.timerCapteurs->isActive());
    QCOMPARE(m.timerCapteurs->interval(), 1);
    QCOMPARE(m.timerPwm->interval(), 20);
    QVERIFY(m.lcd.actif);
    QCOMPARE(m.derniereErreur, QStringLiteral("Bibliotheque non chargee"));
    m.stopEsp32();
    QVERIFY(!m.alimente);
    QVERIFY(!m.timerPwm->isActive());
    QVERIFY(!m.lcd.actif);
}

void TestModele::firmwareRefuse()
{
    Modele m;
    const QString bon = image("bon.bin", 'b');
    QVERIFY(m.setFirmware(bon));
    QCOMPARE(m.firmware, bon);
    const QString absent = dossier.filePath("absent.bin");
    QVERIFY(!m.setFirmware(absent));
    QCOMPARE(m.firmware, bon);
    QCOMPARE(m.derniereErreur, QStringLiteral("Firmware introuvable: %1").arg(absent));
}

void TestModele::cycleAlimentation()
{
    Modele m;
    QVERIFY(m.setFirmware(image("cycle.bin", 'c')));
    QSignalSpy pret(m.backend, &Esp32Backend::machineReady);
    m.startEsp32();
    QVERIFY(m.alimente);
    QVERIFY(m.demarre);
    QVERIFY(pret.wait(5000));
    QVERIFY(m.backend->isInitialised());

    m.led2.courant = 0.02;
    QSignalSpy courant(&m.led2, &LedCNX::setCourant);
    m.stopEsp32();
    QVERIFY(!m.alimente);
    QVERIFY(m.demarre);
    QCOMPARE(m.led2.courant, 0.0);
    QCOMPARE(courant.size(), 2);
    QVERIFY(m.carteLedc.isEmpty());

    // The second power-on resumes and resets the same machine instead of booting again.
    m.startEsp32();
    QVERIFY(m.alimente);
    QVERIFY(m.backend->isInitialised());
    QVERIFY(!pret.wait(400));
    QCOMPARE(pret.size(), 1);

    m.shutdownEsp32();
    QVERIFY(!m.alimente);
    QVERIFY(!m.demarre);
    QVERIFY(!m.backend->isInitialised());
}

void TestModele::firmwareRechargeEnMarche()
{
    Modele m;
    QVERIFY(m.setFirmware(image("premier.bin", '1')));
    QSignalSpy pret(m.backend, &Esp32Backend::machineReady);
    m.startEsp32();
    QVERIFY(pret.wait(5000));

    const QString second = image("second.bin", '2');
    QVERIFY(m.setFirmware(second));
    QCOMPARE(m.firmware, second);
    // The emulator's drive file is rewritten in place.
    QFile drive(Esp32Backend::cheminFlashTemporaire());
    QVERIFY(drive.open(QIODevice::ReadOnly));
    const QByteArray contenu = drive.readAll();
    QCOMPARE(contenu.size(), 4 * 1024 * 1024);
    QCOMPARE(contenu.at(0x100), '2');
    m.shutdownEsp32();
}

void TestModele::entreesEtSortiesParLeFirmware()
{
#ifndef FIRMWARE_SONDE
    QSKIP("test firmware not built");
#else
    Modele m;
    QByteArray recu;
    connect(m.backend, &Esp32Backend::uartTx, this, [&recu](int uart, char c) {
        if (uart == 0)
            recu.append(c);
    });
    auto attendLigne = [&recu](const QByteArray &ligne) {
        QTRY_VERIFY_WITH_TIMEOUT(recu.contains(ligne), 5000);
        recu.clear();
    };
#define ATTEND(ligne)                                                                                        \
    attendLigne(ligne);                                                                                      \
    if (QTest::currentTestFailed())                                                                          \
        return;

    // BP2 pressed while the board is off: stored, then pushed once the machine is ready.
    m.appuyeBP1();
    m.setPotAN0Value(1.5);
    QVERIFY(m.setFirmware(QStringLiteral(FIRMWARE_SONDE)));
    m.startEsp32();
    ATTEND("pret\n");
    QTRY_COMPARE_WITH_TIMEOUT(m.led1.courant, 0.02, 3000);
    QCOMPARE(m.led2.courant, 0.0);

    // BP1 drives LED2 through the firmware (IO14 in, IO2 out).
    m.appuyeBP0();
    QTRY_COMPARE_WITH_TIMEOUT(m.led2.courant, 0.02, 3000);
    m.relacheBP0();
    QTRY_COMPARE_WITH_TIMEOUT(m.led2.courant, 0.0, 3000);

    // Potentiometer on IO25, read by the firmware.
    m.backend->uartReceive(0, "A");
    ATTEND("pot=1500\n");
    m.setPotAN0Value(2.25);
    m.backend->uartReceive(0, "A");
    ATTEND("pot=2250\n");

    // LEDC output at 5 Hz, 50 % on IO4: the physics step makes LED1 blink.
    m.backend->uartReceive(0, "B");
    ATTEND("ledc\n");
    QTRY_VERIFY_WITH_TIMEOUT(m.led1.clignote, 3000);
    QCOMPARE(m.carteLedc.value(4, -1), 0);
    QCOMPARE(m.led1.frequence, 5.0);
    QCOMPARE(m.led1.rapportCyclique, 0.5);
    double rapport = 0, frequence = 0;
    QVERIFY(m.lireSortiePwm(4, rapport, frequence));
    QCOMPARE(rapport, 0.5);
    QCOMPARE(frequence, 5.0);

    // Reset reboots the firmware; power-off pauses it and switches the LEDs off.
    m.appuyeReset();
    ATTEND("pret\n");
    m.stopEsp32();
    QCOMPARE(m.led1.courant, 0.0);
    QVERIFY(!m.led1.clignote);
    m.relacheBP1();
    m.startEsp32();
    ATTEND("pret\n");
    QTRY_COMPARE_WITH_TIMEOUT(m.led1.courant, 0.0, 3000);
    m.shutdownEsp32();
#undef ATTEND
#endif
}

QTEST_GUILESS_MAIN(TestModele)
#include "tst_modele.moc"
