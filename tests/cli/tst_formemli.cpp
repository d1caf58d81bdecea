// SPDX-License-Identifier: GPL-3.0-or-later
#include "formemli.h"

#include <QTest>

// An LEDC output's level as a meter sees it, and when its wave reaches a level.
class TestFormeMli : public QObject
{
    Q_OBJECT
private slots:
    void niveau_data();
    void niveau();
    void prochainInstant_data();
    void prochainInstant();
    void texte_data();
    void texte();
};

namespace {

// Builds an active wave whose origin defaults to 1 ms, so each row's times are offsets from a
// nonzero origin.
FormeMli forme(double rapport, double frequence, qint64 origineNs = 1'000'000)
{
    FormeMli f;
    f.active = true;
    f.rapport = rapport;
    f.frequence = frequence;
    f.origineNs = origineNs;
    return f;
}

} // namespace

void TestFormeMli::niveau_data()
{
    QTest::addColumn<double>("rapport");
    QTest::addColumn<double>("frequence");
    QTest::addColumn<qint64>("depuisOrigineNs");
    QTest::addColumn<int>("niveau");
    QTest::newRow("0 %") << 0.0 << 5000.0 << qint64(10) << 0;
    // At 100 % the level stays high right up to 199,999 ns, the last nanosecond of a 200 us
    // period.
    QTest::newRow("100 %") << 1.0 << 5000.0 << qint64(199'999) << 1;
    // A full duty cycle gives a high level even with a frequency of zero.
    QTest::newRow("100 % sans frequence") << 1.0 << 0.0 << qint64(5) << 1;
    // 5 kHz: a period of 200 us, high for its first half.
    QTest::newRow("50 % debut de periode") << 0.5 << 5000.0 << qint64(0) << 1;
    QTest::newRow("50 % haut") << 0.5 << 5000.0 << qint64(99'000) << 1;
    QTest::newRow("50 % bas") << 0.5 << 5000.0 << qint64(101'000) << 0;
    // 1,000,050,000 ns is 5000 whole periods of 200,000 ns plus 50,000 ns, which falls in the high
    // first half.
    QTest::newRow("50 % periode suivante") << 0.5 << 5000.0 << qint64(1'000'050'000) << 1;
    // At 10 % the level is high only for the first 20 us, so 25 us is low.
    QTest::newRow("10 % bas") << 0.1 << 5000.0 << qint64(25'000) << 0;
    // 5 Hz: 200 ms periods.
    QTest::newRow("5 Hz haut") << 0.5 << 5.0 << qint64(50'000'000) << 1;
    QTest::newRow("5 Hz bas") << 0.5 << 5.0 << qint64(150'000'000) << 0;
    // Before its origin the wave is extended backwards, never undefined.
    QTest::newRow("avant l'origine") << 0.5 << 5.0 << qint64(-50'000'000) << 0;
}

void TestFormeMli::niveau()
{
    QFETCH(double, rapport);
    QFETCH(double, frequence);
    QFETCH(qint64, depuisOrigineNs);
    QFETCH(int, niveau);
    const FormeMli f = forme(rapport, frequence);
    QCOMPARE(f.niveau(f.origineNs + depuisOrigineNs), niveau);
}

void TestFormeMli::prochainInstant_data()
{
    QTest::addColumn<double>("rapport");
    QTest::addColumn<int>("niveau");
    QTest::addColumn<qint64>("depuisOrigineNs");
    QTest::addColumn<qint64>("attenduDepuisOrigineNs"); // -1: never
    QTest::newRow("deja haut") << 0.5 << 1 << qint64(10'000) << qint64(10'000);
    // Measured from 10 us, the level first falls at 100 us, the midpoint of the period.
    QTest::newRow("descente") << 0.5 << 0 << qint64(10'000) << qint64(100'000);
    QTest::newRow("montee") << 0.5 << 1 << qint64(150'000) << qint64(200'000);
    // At 25 % each period is high for 50 us; 210 us lies in the period that starts at 200 us, so
    // the level falls at 250 us.
    QTest::newRow("25 % descente") << 0.25 << 0 << qint64(210'000) << qint64(250'000);
    QTest::newRow("jamais bas a 100 %") << 1.0 << 0 << qint64(0) << qint64(-1);
    QTest::newRow("jamais haut a 0 %") << 0.0 << 1 << qint64(0) << qint64(-1);
    QTest::newRow("toujours bas a 0 %") << 0.0 << 0 << qint64(7) << qint64(7);
}

void TestFormeMli::prochainInstant()
{
    QFETCH(double, rapport);
    QFETCH(int, niveau);
    QFETCH(qint64, depuisOrigineNs);
    QFETCH(qint64, attenduDepuisOrigineNs);
    const FormeMli f = forme(rapport, 5000.0);
    const qint64 t = f.prochainInstant(niveau, f.origineNs + depuisOrigineNs);
    // prochainInstant returns a negative value when the level is never reached, and any negative
    // value is compared as -1.
    QCOMPARE(t < 0 ? qint64(-1) : t - f.origineNs, attenduDepuisOrigineNs);
    // The returned instant is where the level begins, so one nanosecond later it must still hold.
    if (t >= 0)
        QCOMPARE(f.niveau(t + 1), niveau);
}

void TestFormeMli::texte_data()
{
    QTest::addColumn<double>("rapport");
    QTest::addColumn<double>("frequence");
    QTest::addColumn<QString>("texte");
    QTest::newRow("5 kHz") << 0.5 << 5000.0 << "IO4 en MLI 50 % à 5 kHz";
    QTest::newRow("tone") << 0.5 << 440.0 << "IO4 en MLI 50 % à 440 Hz";
    // A duty cycle of 0.125 is shown as "12,5 %", and 1500 Hz is shown as "1,5 kHz", with a French
    // decimal comma; 440 Hz stays in Hz.
    QTest::newRow("decimales") << 0.125 << 1500.0 << "IO4 en MLI 12,5 % à 1,5 kHz";
    QTest::newRow("plein") << 1.0 << 5000.0 << "IO4 en MLI 100 % à 5 kHz";
}

void TestFormeMli::texte()
{
    QFETCH(double, rapport);
    QFETCH(double, frequence);
    QFETCH(QString, texte);
    // The argument 4 is the pin number that appears as IO4 in the text.
    QCOMPARE(forme(rapport, frequence).texte(4), texte);
}

QTEST_GUILESS_MAIN(TestFormeMli)
#include "tst_formemli.moc"
