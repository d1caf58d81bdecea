// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board behaves as the ESP32 on what its core does besides the pins: Serial
// before begin(), the console, serialEvent(), IO0, deep sleep, the task watchdog, Ticker,
// chip information and stack high-water marks. Each sketch runs headless twice: the same bytes.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString firmware(const char *name)
{
    return QStringLiteral(FIRMWARES "/%1/firmware.bin").arg(QLatin1String(name));
}

QString scenario(const char *name)
{
    return QStringLiteral(SCENARIOS "/%1.yaml").arg(QLatin1String(name));
}

// The number after `key` ("key=12") in `text`, -1 when absent.
long valeur(const QByteArray &text, const char *key)
{
    const QRegularExpression re(QRegularExpression::escape(QLatin1String(key)) + QStringLiteral("=(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

} // namespace

class TestCarteJumelle : public QObject
{
    Q_OBJECT
private slots:
    void commeLaCarte_data();
    void commeLaCarte();
    void chienDeGardeALHeure();
    void pilesSelonLeurUsage();

private:
    struct Execution
    {
        int code = -1;
        QByteArray sortie;
        QByteArray serie;
    };
    // Runs velorin-cli twice; fails the test unless both serial logs are the same bytes.
    static Execution lanceDeuxFois(const QString &firmware, const QStringList &options);
};

TestCarteJumelle::Execution TestCarteJumelle::lanceDeuxFois(const QString &firmware, const QStringList &options)
{
    QTemporaryDir dossier;
    Execution e[2];
    for (int k = 0; k < 2; ++k) {
        const QString journal = dossier.filePath(QStringLiteral("serie%1.log").arg(k));
        QStringList arguments = options;
        arguments << firmware << QStringLiteral("--serial-log") << journal;
        QProcess p;
        p.start(QStringLiteral(VELORIN_CLI), arguments);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        e[k].code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        e[k].sortie = p.readAllStandardOutput() + p.readAllStandardError();
        QFile f(journal);
        if (f.open(QIODevice::ReadOnly))
            e[k].serie = f.readAll();
    }
    if (e[0].serie != e[1].serie || e[0].code != e[1].code)
        return {};
    return e[0];
}

void TestCarteJumelle::commeLaCarte_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArrayList>("dansLOrdre");
    QTest::addColumn<QByteArrayList>("absents");

    // printf and puts end their lines in "\r\n" (CONFIG_NEWLIB_STDOUT_LINE_ENDING_CRLF),
    // Serial.printf keeps "\n" alone.
    QTest::newRow("Serial avant begin perdu, console sur UART0, serialEvent, IO0")
        << firmware("carte_console") << QStringList { "--scenario", scenario("carte_console") } << 0
        << QByteArrayList { "console avant begin 1\r\n", "puts avant begin\r\n", "rom avant begin 2\r\n", "pret\r\n",
                            "io0=1\n", "io0 pulldown=1 io4=0\n", "echo:bonjour\n", "appuis=1\r\n" }
        << QByteArrayList { "perdu avant begin" };
    QTest::newRow("sommeil profond: minuterie, RTC_DATA_ATTR, cause du reveil")
        << firmware("carte_sommeil") << QStringList { "--timeout", "3s", "--expect-text", "fini" } << 0
        << QByteArrayList { "rst:0x1 ", "boot 1 ordinaire=1 raison=1 cause=0\n", "rst:0x5 (deep sleep reset)",
                            "boot 2 ordinaire=1 raison=8 cause=4\n", "rst:0x5 ", "boot 3 ordinaire=1 raison=8 cause=4\n",
                            "fini" }
        << QByteArrayList { "Guru Meditation", "boot 4" };
    QTest::newRow("sommeil profond: 500 ms avant le reveil")
        << firmware("carte_sommeil") << QStringList { "--timeout", "900ms" } << 0
        << QByteArrayList { "boot 1 ", "boot 2 " } << QByteArrayList { "boot 3 " };
    QTest::newRow("sommeil profond: reveil par un bouton (ext0)")
        << firmware("carte_reveil_bouton") << QStringList { "--scenario", scenario("carte_reveil_bouton") } << 0
        << QByteArrayList { "boot 1 cause=0\n", "rst:0x5 ", "boot 2 cause=2\n" } << QByteArrayList {};
    // The run ends at the panic, as at any crash; the report is the board's.
    QTest::newRow("chien de garde des taches")
        << firmware("carte_chien") << QStringList { "--timeout", "5s" } << 3
        << QByteArrayList { "init=259\n", "reconfigure=0\n", "add=0\n", "tour 5\n",
                            " task_wdt: Task watchdog got triggered. The following tasks/users did not reset the "
                            "watchdog in time:\r\n",
                            " task_wdt:  - loopTask (CPU 1)\r\n", " task_wdt: Tasks currently running:\r\n",
                            " task_wdt: CPU 0: IDLE0\r\n", " task_wdt: CPU 1: IDLE1\r\n", " task_wdt: Aborting.\r\n",
                            "abort() was called at PC 0x", " on core 0\r\n", "Rebooting..." }
        << QByteArrayList { "tour 6", "Guru Meditation" };
    // 2.x (IDF 4.4): init reconfigures the running watchdog; its report says "tasks".
    QTest::newRow("chien de garde des taches, 2.x")
        << firmware("carte_chien2") << QStringList { "--timeout", "5s" } << 3
        << QByteArrayList { "init=0\n", "add=0\n", "tour 5\n",
                            " task_wdt: Task watchdog got triggered. The following tasks did not reset the "
                            "watchdog in time:\r\n",
                            " task_wdt:  - loopTask (CPU 1)\r\n", " task_wdt: Aborting.\r\n", "Rebooting..." }
        << QByteArrayList { "tour 6" };
    QTest::newRow("Ticker, puce, MAC, sdkconfig")
        << firmware("carte_systeme") << QStringList { "--timeout", "2500ms" } << 0
        << QByteArrayList { "puce modele=1 coeurs=2\n", "mac=A4:CF:12:34:56:78\n",
                            "esp32=1 hz=1000 coeur arduino=1 led=2\n", "tics=10 une_fois=250 active=0\n",
                            "tics=20 une_fois=250 active=0\n" }
        << QByteArrayList {};
}

void TestCarteJumelle::commeLaCarte()
{
    QFETCH(QString, firmware);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QByteArrayList, dansLOrdre);
    QFETCH(QByteArrayList, absents);
    const Execution e = lanceDeuxFois(firmware, options);
    QVERIFY2(e.code >= 0, "two runs differ, or one did not end");
    QVERIFY2(e.code == code, e.sortie.constData());
    qsizetype depuis = 0;
    for (const QByteArray &texte : dansLOrdre) {
        const qsizetype at = e.serie.indexOf(texte, depuis);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" missing after byte %2 in:\n%3")
                                         .arg(QString::fromLatin1(texte))
                                         .arg(depuis)
                                         .arg(QString::fromLatin1(e.serie))));
        depuis = at + texte.size();
    }
    for (const QByteArray &texte : absents)
        QVERIFY2(!e.serie.contains(texte), e.serie.constData());
}

// Fed for the last time at the fifth round (1.2 s), the 1 s watchdog fires at 2.2 s.
void TestCarteJumelle::chienDeGardeALHeure()
{
    const Execution e = lanceDeuxFois(firmware("carte_chien"), { "--timeout", "5s" });
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("E \\((\\d+)\\) task_wdt: Task watchdog")).match(QString::fromLatin1(e.serie));
    QVERIFY2(m.hasMatch(), e.serie.constData());
    const long ms = m.captured(1).toLong();
    QVERIFY2(ms >= 2200 && ms <= 2210, qPrintable(m.captured(0)));
}

// A task that fills a 3000-byte buffer has that much less stack left than one that does not.
void TestCarteJumelle::pilesSelonLeurUsage()
{
    const Execution e = lanceDeuxFois(firmware("carte_systeme"), { "--timeout", "200ms" });
    const long grosse = valeur(e.serie, "pile grosse");
    const long petite = valeur(e.serie, "petite");
    QVERIFY2(grosse > 0 && petite < 4096, e.serie.constData());
    QVERIFY2(grosse + 1200 <= petite, e.serie.constData());
    // SET_LOOP_TASK_STACK_SIZE(16 KiB): more than the default 8 KiB left to loop().
    QCOMPARE(valeur(e.serie, "loop_au_dela_de_8k"), 1L);
}

QTEST_GUILESS_MAIN(TestCarteJumelle)
#include "tst_cartejumelle.moc"
