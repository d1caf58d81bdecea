// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board behaves as the two-core ESP32 on small sketches run headless by
// velorin-cli: an empty endless loop is idle time, both cores run side by side, critical
// sections hold against interrupts and tasks; every run gives the same bytes twice.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestJumeau : public QObject
{
    Q_OBJECT
private slots:
    void sondes_data();
    void sondes();
};

namespace {

struct Execution
{
    int code = -1;
    QByteArray sortie;
    QByteArray serie;
    QByteArray vcd;
};

Execution lance(const QString &firmware, const QString &duree, const QTemporaryDir &dossier, int k)
{
    const QString serie = dossier.filePath(QStringLiteral("serie%1.log").arg(k));
    const QString vcd = dossier.filePath(QStringLiteral("trace%1.vcd").arg(k));
    QProcess p;
    p.start(QStringLiteral(VELORIN_CLI), { firmware, "--timeout", duree, "--serial-log", serie, "--vcd", vcd });
    Execution e;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    e.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.sortie = p.readAllStandardOutput() + p.readAllStandardError();
    QFile s(serie);
    if (s.open(QIODevice::ReadOnly))
        e.serie = s.readAll();
    QFile v(vcd);
    if (v.open(QIODevice::ReadOnly))
        e.vcd = v.readAll();
    return e;
}

// Changes of a one-bit signal of the trace, after its initial value.
int changements(const QByteArray &vcd, const QByteArray &signal)
{
    QByteArray id;
    int n = -1;
    for (const QByteArray &ligne : vcd.split('\n')) {
        if (ligne.startsWith("$var wire 1 ") && ligne.endsWith(' ' + signal + " $end"))
            id = ligne.split(' ').value(3);
        else if (!id.isEmpty() && (ligne == '0' + id || ligne == '1' + id))
            ++n;
    }
    return n;
}

} // namespace

void TestJumeau::sondes_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("duree");
    QTest::addColumn<QStringList>("attendus");   // each matches the serial output
    QTest::addColumn<QString>("periodique");     // lines with their instant in ms, 100 ms apart
    QTest::addColumn<int>("basculesLed2");       // at least that many changes of IO2, -1: not looked at
    const QString dossier = QStringLiteral(FIRMWARES);
    QTest::newRow("while (true); en fin de setup")
        << dossier + "/jumeau_attente/firmware.bin" << "1s" << QStringList{ "\\Aattente sans fin\r\n\\z" }
        << QString() << 18;
    QTest::newRow("tache au repos sur le coeur 0 derriere un loop() qui calcule")
        << dossier + "/jumeau_coeurs/firmware.bin" << "600ms"
        << QStringList{ "\\Asetup coeur 1, 2 coeurs\n", "\nloop coeur 1\n", "\nlibre coeur 0\n",
                        "\nminuterie coeur 0\n" }
        << "epinglee coeur 0 a (\\d+) ms\n" << -1;
    QTest::newRow("section critique")
        << dossier + "/jumeau_critique/firmware.bin" << "2500ms"
        << QStringList{ "\\Aisr intacts, tache intacts\nisr intacts, tache intacts\n\\z" } << QString() << -1;
    QTest::newRow("semaphore compteur entre taches au repos")
        << dossier + "/jumeau_semaphore/firmware.bin" << "1s"
        << QStringList{ "\\A(colis (livre|recu) par \\d\n){12}\\z", "(?s)(.*?colis livre par \\d\n){6}",
                        "(?s)(.*?colis recu par \\d\n){6}" }
        << QString() << -1;
}

void TestJumeau::sondes()
{
    QFETCH(QString, firmware);
    QFETCH(QString, duree);
    QFETCH(QStringList, attendus);
    QFETCH(QString, periodique);
    QFETCH(int, basculesLed2);
    QTemporaryDir dossier;
    const Execution a = lance(firmware, duree, dossier, 0);
    QVERIFY2(a.code == 0, a.sortie.constData());
    // What the sketch printed, after the boot loader's lines.
    QString serie = QString::fromLatin1(a.serie);
    serie = serie.mid(serie.indexOf('\n', serie.indexOf(QStringLiteral("\nload: ")) + 1) + 1);
    for (const QString &attendu : attendus)
        QVERIFY2(QRegularExpression(attendu).match(serie).hasMatch(), qPrintable(attendu + " dans :\n" + serie));
    if (!periodique.isEmpty()) {
        QList<qint64> instants;
        for (auto it = QRegularExpression(periodique).globalMatch(serie); it.hasNext();)
            instants << it.next().captured(1).toLongLong();
        QVERIFY2(instants.size() == 5, qPrintable(serie));
        for (int i = 1; i < instants.size(); ++i)
            QCOMPARE(instants[i] - instants[i - 1], 100);
    }
    if (basculesLed2 >= 0)
        QVERIFY2(changements(a.vcd, "IO2") >= basculesLed2, QByteArray::number(changements(a.vcd, "IO2")));
    const Execution b = lance(firmware, duree, dossier, 1);
    QCOMPARE(b.code, a.code);
    QCOMPARE(b.serie, a.serie);
    QVERIFY(!a.vcd.isEmpty());
    QVERIFY2(b.vcd == a.vcd, "deux traces differentes");
}

QTEST_GUILESS_MAIN(TestJumeau)
#include "tst_jumeau.moc"
