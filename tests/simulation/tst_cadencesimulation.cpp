// SPDX-License-Identifier: GPL-3.0-or-later
#include "cadenceaffichage.h"
#include "cadencesimulation.h"
#include "esp32backend.h"
#include "modele.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The pacer on the stand-in with the probe firmware, on a wall clock the test moves.
class TestCadenceSimulation : public QObject
{
    Q_OBJECT
private slots:
    void vitesse_data();
    void vitesse();
    void pause();
    void maximumBorneParTranche();
    void machineQuiNeSuitPas();
    void redessinsEspacesAuMaximum();
    void texteEtat_data();
    void texteEtat();

private:
    static constexpr qint64 ms = BoucleSimulation::nsParMs;
};

namespace {

// A model with the probe firmware, powered on, and a pacer on a clock that the test moves.
struct Banc
{
    explicit Banc(qint64 pasLectureNs = 0)
        : pasLecture(pasLectureNs)
        , cadence(&modele, nullptr, [this] {
            mur += pasLecture;
            return mur;
        })
    { }
    ~Banc() { modele.shutdownEsp32(); }

    bool allume()
    {
        if (!cadence.active() || !modele.setFirmware(QStringLiteral(FIRMWARE_SONDE)))
            return false;
        QSignalSpy pret(modele.backend, &Esp32Backend::machineReady);
        modele.startEsp32();
        return pret.wait(10000);
    }
    // Moves the wall clock by pasNs and runs one slice, n times.
    void tranches(int n, qint64 pasNs)
    {
        for (int i = 0; i < n; ++i) {
            mur += pasNs;
            cadence.tranche();
        }
    }

    qint64 mur = 1'000'000'000;
    qint64 pasLecture; // every reading of the clock moves it by this much (a slow machine)
    Modele modele;
    CadenceSimulation cadence;
};

} // namespace

void TestCadenceSimulation::vitesse_data()
{
    QTest::addColumn<double>("facteur");
    QTest::addColumn<qint64>("simuleMs"); // after one second of wall time in 10 ms slices
    // Hand-offs to the firmware meanwhile: whole grains of 2, 5 or 20 ms, each ending on a
    // drive-train step when it is one; faster, one per drive-train step.
    QTest::addColumn<qint64>("passages");
    QTest::newRow("x0.1") << 0.1 << qint64(100) << qint64(50);
    QTest::newRow("x0.25") << 0.25 << qint64(250) << qint64(50);
    QTest::newRow("x1") << 1.0 << qint64(1000) << qint64(50);
    QTest::newRow("x2") << 2.0 << qint64(2000) << qint64(100);
    QTest::newRow("x10") << 10.0 << qint64(10000) << qint64(500);
}

void TestCadenceSimulation::vitesse()
{
#if !defined(FIRMWARE_SONDE)
    QSKIP("probe firmware not built");
#else
    QFETCH(double, facteur);
    QFETCH(qint64, simuleMs);
    QFETCH(qint64, passages);
    Banc b;
    QVERIFY(b.allume());
    b.cadence.setVitesse(facteur);
    b.cadence.tranche(); // counts from here
    const qint64 debut = b.cadence.maintenantNs();
    const qint64 passagesAvant = b.cadence.boucleSimulation()->mesures().passages;
    b.tranches(100, 10 * ms);
    QCOMPARE(b.cadence.maintenantNs() - debut, simuleMs * ms);
    QCOMPARE(b.cadence.boucleSimulation()->mesures().passages - passagesAvant, passages);
    QVERIFY(!b.cadence.neSuitPas());
    QVERIFY2(qAbs(b.cadence.vitesseAtteinte() - facteur) < facteur / 100,
             qPrintable(QString::number(b.cadence.vitesseAtteinte())));
    // The model runs on the loop's clock: it moved the board's LEDs and time base with it.
    QVERIFY(b.modele.alimente);
#endif
}

void TestCadenceSimulation::pause()
{
#if !defined(FIRMWARE_SONDE)
    QSKIP("probe firmware not built");
#else
    Banc b;
    QVERIFY(b.allume());
    b.cadence.setVitesse(2.0);
    b.cadence.tranche();
    b.tranches(10, 10 * ms);
    const qint64 avant = b.cadence.maintenantNs();
    QSignalSpy etat(&b.cadence, &CadenceSimulation::etatChange);
    b.cadence.setPause(true);
    QCOMPARE(etat.count(), 1);
    QVERIFY(b.cadence.texteEtat().endsWith(QStringLiteral("en pause")));
    b.tranches(50, 10 * ms);
    QCOMPARE(b.cadence.maintenantNs(), avant);
    // Going on: the paused wall time is not caught up.
    b.cadence.setPause(false);
    b.cadence.tranche();
    b.tranches(10, 10 * ms);
    QCOMPARE(b.cadence.maintenantNs(), avant + 200 * ms);
#endif
}

void TestCadenceSimulation::maximumBorneParTranche()
{
#if !defined(FIRMWARE_SONDE)
    QSKIP("probe firmware not built");
#else
    // Each reading of the clock takes 1 ms: one slice stops once its budget is spent.
    Banc b(1 * ms);
    QVERIFY(b.allume());
    b.cadence.setVitesse(CadenceSimulation::maximum);
    const qint64 avant = b.cadence.maintenantNs();
    b.cadence.tranche();
    const qint64 pas = (b.cadence.maintenantNs() - avant) / BoucleSimulation::periodePhysiqueNs;
    QVERIFY2(pas >= CadenceSimulation::budgetTrancheMs / 2 && pas <= CadenceSimulation::budgetTrancheMs,
             qPrintable(QString::number(pas)));
    QVERIFY(!b.cadence.neSuitPas());
#endif
}

// At "Maximum" on the wall clock the model moves the robot at every 20 ms step, hundreds of
// times per wall second; a window pacing its redraws on it redraws at most once per 33 ms.
void TestCadenceSimulation::redessinsEspacesAuMaximum()
{
#if !defined(FIRMWARE_SONDE)
    QSKIP("probe firmware not built");
#else
    Modele modele;
    CadenceSimulation cadence(&modele);
    QVERIFY(cadence.active());
    QVERIFY(modele.setFirmware(QStringLiteral(FIRMWARE_SONDE)));
    cadence.setVitesse(CadenceSimulation::maximum);
    CadenceAffichage affichage;
    int demandes = 0;
    connect(&modele, &Modele::deplaceZorvel, &affichage, [&] {
        ++demandes;
        affichage.demande();
    });
    QElapsedTimer mur;
    QList<qint64> instants; // [ns] of wall time
    connect(&affichage, &CadenceAffichage::redessine, &affichage, [&] { instants << mur.nsecsElapsed(); });
    mur.start();
    modele.startEsp32();
    QTRY_VERIFY_WITH_TIMEOUT(instants.size() >= 15, 20000);
    cadence.setPause(true);
    modele.shutdownEsp32();
    QVERIFY2(demandes > 2 * instants.size(),
             qPrintable(QStringLiteral("%1 pas, %2 dessins").arg(demandes).arg(instants.size())));
    for (int i = 1; i < instants.size(); ++i) {
        const qint64 ecart = instants.at(i) - instants.at(i - 1);
        QVERIFY2(ecart >= (CadenceAffichage::periodeMs - 1) * ms, qPrintable(QString::number(ecart)));
    }
#endif
}

void TestCadenceSimulation::machineQuiNeSuitPas()
{
#if !defined(FIRMWARE_SONDE)
    QSKIP("probe firmware not built");
#else
    // Every reading of the clock takes 30 ms: a slice reads it three times and does one 20 ms step.
    Banc b(30 * ms);
    QVERIFY(b.allume());
    b.cadence.setVitesse(10.0);
    QSignalSpy etat(&b.cadence, &CadenceSimulation::etatChange);
    b.tranches(40, 10 * ms);
    QVERIFY(b.cadence.neSuitPas());
    // 20 ms simulated per 100 ms of wall time, whatever was asked.
    QVERIFY2(qAbs(b.cadence.vitesseAtteinte() - 0.2) < 0.01,
             qPrintable(QString::number(b.cadence.vitesseAtteinte())));
    QVERIFY(b.cadence.texteEtat().contains(QStringLiteral("ne suit pas x10")));
    QVERIFY(etat.count() >= 4); // a few times per second of wall time
    // Asked for less than it can do, it keeps up again.
    b.pasLecture = 0;
    b.cadence.setVitesse(0.25);
    b.tranches(150, 10 * ms);
    QVERIFY(!b.cadence.neSuitPas());
    QVERIFY(qAbs(b.cadence.vitesseAtteinte() - 0.25) < 0.0025);
#endif
}

void TestCadenceSimulation::texteEtat_data()
{
    QTest::addColumn<qint64>("simuleNs");
    QTest::addColumn<double>("atteinte");
    QTest::addColumn<double>("demandee");
    QTest::addColumn<bool>("enPause");
    QTest::addColumn<bool>("retard");
    QTest::addColumn<QString>("texte");
    QTest::newRow("suit") << qint64(12'345'000'000) << 4.8 << 5.0 << false << false
                          << QStringLiteral("t = 12.345 s   x4.8");
    QTest::newRow("lent") << qint64(500'000'000) << 0.1 << 0.1 << false << false
                          << QStringLiteral("t = 0.500 s   x0.10");
    QTest::newRow("ne suit pas") << qint64(12'345'000'000) << 4.8 << 10.0 << false << true
                                 << QStringLiteral("t = 12.345 s   x4.8 (l'ordinateur ne suit pas x10)");
    QTest::newRow("maximum") << qint64(99'080'000'000) << 57.34 << CadenceSimulation::maximum << false
                             << false << QStringLiteral("t = 99.080 s   x57.3 (maximum)");
    QTest::newRow("pause") << qint64(3'000'000) << 0.0 << 1.0 << true << false
                           << QStringLiteral("t = 0.003 s   en pause");
}

void TestCadenceSimulation::texteEtat()
{
    QFETCH(qint64, simuleNs);
    QFETCH(double, atteinte);
    QFETCH(double, demandee);
    QFETCH(bool, enPause);
    QFETCH(bool, retard);
    QFETCH(QString, texte);
    QCOMPARE(CadenceSimulation::texteEtat(simuleNs, atteinte, demandee, enPause, retard), texte);
}

QTEST_MAIN(TestCadenceSimulation)
#include "tst_cadencesimulation.moc"
