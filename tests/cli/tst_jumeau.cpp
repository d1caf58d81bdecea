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

// Runs `firmware` for `duree`, or through the scenario of `etapes` when there are some.
Execution lance(const QString &firmware, const QString &duree, const QByteArray &etapes,
                const QTemporaryDir &dossier, int k)
{
    const QString serie = dossier.filePath(QStringLiteral("serie%1.log").arg(k));
    const QString vcd = dossier.filePath(QStringLiteral("trace%1.vcd").arg(k));
    QStringList arguments{ firmware, "--serial-log", serie, "--vcd", vcd };
    if (etapes.isEmpty()) {
        arguments << "--timeout" << duree;
    } else {
        const QString scenario = dossier.filePath(QStringLiteral("scenario.yaml"));
        QFile f(scenario);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("name: sonde\nversion: 1\ntimeout: " + duree.toLatin1() + "\nsteps:\n" + etapes);
        f.close();
        arguments << "--scenario" << scenario;
    }
    QProcess p;
    p.start(QStringLiteral(VELORIN_CLI), arguments);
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
    QTest::addColumn<QByteArray>("etapes");      // a scenario's steps, none: a run of `duree`
    const QString dossier = QStringLiteral(FIRMWARES);
    QTest::newRow("while (true); en fin de setup")
        << dossier + "/jumeau_attente/firmware.bin" << "1s" << QStringList{ "\\Aattente sans fin\r\n\\z" }
        << QString() << 18 << QByteArray();
    QTest::newRow("tache au repos sur le coeur 0 derriere un loop() qui calcule")
        << dossier + "/jumeau_coeurs/firmware.bin" << "600ms"
        << QStringList{ "\\Asetup coeur 1, 2 coeurs\n", "\nloop coeur 1\n", "\nlibre coeur 0\n",
                        "\nminuterie coeur 0\n" }
        << "epinglee coeur 0 a (\\d+) ms\n" << -1 << QByteArray();
    QTest::newRow("interruption d'un bouton sur le coeur qui l'attache")
        << dossier + "/jumeau_bouton/firmware.bin" << "2s"
        << QStringList{ "\\Aattente de BP1\r\nappui sur le coeur 0 a 300 ms\n" } << QString() << -1
        << QByteArray("  - wait-serial: \"attente de BP1\"\n  - delay: 300ms\n"
                      "  - set-control: {part: bp1, value: pressed}\n"
                      "  - wait-serial: {text: \"appui sur le coeur\", timeout: 5ms}\n");
    QTest::newRow("section critique")
        << dossier + "/jumeau_critique/firmware.bin" << "2500ms"
        << QStringList{ "\\Aisr intacts, tache intacts\nisr intacts, tache intacts\n\\z" } << QString() << -1 << QByteArray();
    QTest::newRow("semaphore compteur entre taches au repos")
        << dossier + "/jumeau_semaphore/firmware.bin" << "1s"
        << QStringList{ "\\A(colis (livre|recu) par \\d\n){12}\\z", "(?s)(.*?colis livre par \\d\n){6}",
                        "(?s)(.*?colis recu par \\d\n){6}" }
        << QString() << -1 << QByteArray();
}

void TestJumeau::sondes()
{
    QFETCH(QString, firmware);
    QFETCH(QString, duree);
    QFETCH(QStringList, attendus);
    QFETCH(QString, periodique);
    QFETCH(int, basculesLed2);
    QFETCH(QByteArray, etapes);
    QTemporaryDir dossier;
    const Execution a = lance(firmware, duree, etapes, dossier, 0);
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
    const Execution b = lance(firmware, duree, etapes, dossier, 1);
    QCOMPARE(b.code, a.code);
    QCOMPARE(b.serie, a.serie);
    QVERIFY(!a.vcd.isEmpty());
    QVERIFY2(b.vcd == a.vcd, "deux traces differentes");
}

QTEST_GUILESS_MAIN(TestJumeau)
#include "tst_jumeau.moc"
