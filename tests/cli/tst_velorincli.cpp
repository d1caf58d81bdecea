#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// velorin-cli as a user runs it: exit codes, one-line messages, verdicts and the summary.
class TestVelorinCli : public QObject
{
    Q_OBJECT
private slots:
    void erreursDUsage_data();
    void erreursDUsage();
    void aide();
    void verdicts_data();
    void verdicts();
    void firmwareEnFaute_data();
    void firmwareEnFaute();
    void tempsReelMemeResultat();

private:
    struct Execution
    {
        int code = -1;
        QByteArray sortie;
        QByteArray erreurs;
        qint64 murMs = 0;
    };
    static Execution lance(const QStringList &arguments, int limiteMs = 60000);
};

TestVelorinCli::Execution TestVelorinCli::lance(const QStringList &arguments, int limiteMs)
{
    QProcess p;
    QElapsedTimer mur;
    mur.start();
    p.start(QStringLiteral(VELORIN_CLI), arguments);
    Execution e;
    if (!p.waitForFinished(limiteMs)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    e.murMs = mur.elapsed();
    e.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.sortie = p.readAllStandardOutput();
    e.erreurs = p.readAllStandardError();
    return e;
}

void TestVelorinCli::erreursDUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString suiveur = QStringLiteral(FIRMWARE_SUIVEUR);
    QTest::newRow("sans firmware") << QStringList() << "firmware manquant";
    QTest::newRow("firmware absent") << QStringList{"absent/firmware.bin"} << "absent/firmware.bin";
    QTest::newRow("robot absent") << QStringList{suiveur, "--robot", "absent.zvl"} << "absent.zvl";
    QTest::newRow("piste absente") << QStringList{suiveur, "--track", "absente.pis"} << "absente.pis";
    QTest::newRow("robot illisible") << QStringList{suiveur, "--robot", suiveur}
                                     << "fichier robot illisible: " + suiveur;
    QTest::newRow("journal impossible") << QStringList{suiveur, "--serial-log", "/absent/serie.log"}
                                        << "/absent/serie.log";
    QTest::newRow("duree sans unite") << QStringList{suiveur, "--timeout", "10"} << "--timeout: 10";
    QTest::newRow("unite inconnue") << QStringList{suiveur, "--pull-jack", "2h"} << "--pull-jack: 2h";
    QTest::newRow("pose incomplete") << QStringList{suiveur, "--place", "1,2"} << "--place: 1,2";
    QTest::newRow("valeur manquante") << QStringList{suiveur, "--robot"} << "apres --robot";
    QTest::newRow("option inconnue") << QStringList{suiveur, "--vite"} << "option inconnue: --vite";
    QTest::newRow("deux firmwares") << QStringList{suiveur, suiveur} << "un seul firmware";
}

void TestVelorinCli::erreursDUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Execution e = lance(arguments);
    QCOMPARE(e.code, 2);
    // One line of its own, naming what is wrong.
    const QList<QByteArray> lignes = e.erreurs.split('\n');
    bool trouve = false;
    for (const QByteArray &l : lignes)
        trouve = trouve || (l.startsWith("velorin-cli: ") && l.contains(message.toUtf8()));
    QVERIFY2(trouve, e.erreurs.constData());
    QVERIFY(e.sortie.isEmpty());
}

void TestVelorinCli::aide()
{
    const Execution e = lance({QStringLiteral("--help")});
    QCOMPARE(e.code, 0);
    for (const char *option : {"--robot", "--track", "--place", "--pull-jack", "--timeout", "--expect-text",
                               "--fail-text", "--serial-log", "--trajectory", "--report", "--realtime", "--help"})
        QVERIFY2(e.sortie.contains(option), option);
}

void TestVelorinCli::verdicts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("raison");
    QTest::newRow("texte attendu vu") << QStringList{"--expect-text", "Pret: tirer jack", "--timeout", "5s"} << 0
                                      << "texte attendu vu";
    QTest::newRow("duree atteinte") << QStringList{"--timeout", "300ms"} << 0 << "duree atteinte";
    QTest::newRow("texte attendu absent") << QStringList{"--expect-text", "Obstacle !", "--timeout", "0.4s"} << 1
                                          << "texte attendu absent au bout de 0.400 s";
    QTest::newRow("texte interdit") << QStringList{"--fail-text", "Attente jack", "--expect-text", "Pret"} << 1
                                    << "texte interdit vu";
}

void TestVelorinCli::verdicts()
{
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, raison);
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const Execution e = lance(QStringList{QStringLiteral(FIRMWARE_SUIVEUR), "--report", rapport} + options);
    QCOMPARE(e.code, code);
    // The serial output comes first, the summary is the last line.
    QVERIFY2(e.sortie.contains("suiveur: Zorvelle prete"), e.sortie.constData());
    QVERIFY(e.sortie.endsWith('\n'));
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    QVERIFY2(resume.startsWith(code == 0 ? "velorin-cli: REUSSI" : "velorin-cli: ECHOUE"), resume.constData());
    QVERIFY2(resume.contains(raison.toUtf8()), resume.constData());
    for (const char *champ : {"simule ", "reel ", "rapport "})
        QVERIFY2(resume.contains(champ), resume.constData());
    QFile f(rapport);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray json = f.readAll();
    for (const char *champ : {"\"result\"", "\"reason\"", "\"simulated_s\"", "\"wall_s\"", "\"speed_ratio\"",
                              "\"limit_switch_first_closed_s\"", "\"max_tape_distance_mm\""})
        QVERIFY2(json.contains(champ), champ);
}

void TestVelorinCli::firmwareEnFaute_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("serie");
    QTest::newRow("boucle sans appel au coeur")
        << QStringLiteral(FIRMWARE_TOURNE) << "ne rend pas la main" << "tourne";
    QTest::newRow("plantage") << QStringLiteral(FIRMWARE_PLANTE) << "a plante" << "Guru Meditation Error";
}

void TestVelorinCli::firmwareEnFaute()
{
    QFETCH(QString, firmware);
    QFETCH(QString, message);
    QFETCH(QString, serie);
    QTemporaryDir dossier;
    const QString journal = dossier.filePath(QStringLiteral("serie.log"));
    const Execution e = lance({firmware, "--timeout", "60s", "--serial-log", journal}, 30000);
    QCOMPARE(e.code, 3);
    QVERIFY2(e.murMs < 10000, qPrintable(QString::number(e.murMs)));
    QVERIFY2(e.erreurs.contains(message.toUtf8()), e.erreurs.constData());
    QFile f(journal);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll().contains(serie.toUtf8()), qPrintable(journal));
    QVERIFY(e.sortie.contains("velorin-cli: ERREUR"));
}

// Paced to the wall clock, the run takes its simulated time and gives the same bytes.
void TestVelorinCli::tempsReelMemeResultat()
{
    QTemporaryDir dossier;
    QByteArray fichiers[2][2];
    qint64 murMs[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const QString serie = dossier.filePath(QStringLiteral("serie%1.log").arg(k));
        const QString trajectoire = dossier.filePath(QStringLiteral("traj%1.csv").arg(k));
        QStringList arguments{QStringLiteral(FIRMWARE_SUIVEUR), "--robot", QStringLiteral(ZORVELLE_SUIVEUR),
                              "--pull-jack", "200ms", "--timeout", "1200ms", "--serial-log", serie,
                              "--trajectory", trajectoire};
        if (k == 1)
            arguments.append(QStringLiteral("--realtime"));
        const Execution e = lance(arguments);
        QCOMPARE(e.code, 0);
        murMs[k] = e.murMs;
        for (int f = 0; f < 2; ++f) {
            QFile fichier(f == 0 ? serie : trajectoire);
            QVERIFY(fichier.open(QIODevice::ReadOnly));
            fichiers[k][f] = fichier.readAll();
        }
    }
    QVERIFY(fichiers[0][0].contains("Suivi de ligne"));
    QCOMPARE(fichiers[1][0], fichiers[0][0]);
    QCOMPARE(fichiers[1][1], fichiers[0][1]);
    QVERIFY2(murMs[1] >= 1200, qPrintable(QString::number(murMs[1])));
}

QTEST_GUILESS_MAIN(TestVelorinCli)
#include "tst_velorincli.moc"
