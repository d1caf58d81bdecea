// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>

#include <sys/stat.h>

// velorin-cli as a user runs it: exit codes, one-line messages, verdicts and the summary.
class TestVelorinCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void erreursDUsage_data();
    void erreursDUsage();
    void aide();
    void verdicts_data();
    void verdicts();
    void firmwareEnFaute_data();
    void firmwareEnFaute();
    void tempsReelMemeResultat();
    void scenarioRefuse_data();
    void scenarioRefuse();
    void scenarioEtapes_data();
    void scenarioEtapes();
    void scenarioSuiveurRapports();
    void instantane();
    void lot();
    void partiesEtFusion();
    void etapesEvenements_data();
    void etapesEvenements();
    void etapesMli_data();
    void etapesMli();
    void etapesEnRetard_data();
    void etapesEnRetard();
    void sortiesIntactes_data();
    void sortiesIntactes();
    void instantanesDuLot();
    void arretPropre_data();
    void arretPropre();
    void rapportsLisibles();
    void etapesNotees_data();
    void etapesNotees();
    void finNotee_data();
    void finNotee();
    void croquis_data();
    void croquis();
    void compilationInterrompue();
    void texteDuFirmware();

private:
    struct Execution
    {
        int code = -1;
        QByteArray sortie;
        QByteArray erreurs;
        qint64 murMs = 0;
    };
    static Execution lance(const QStringList &arguments, int limiteMs = 60000, const QString &dossier = {});
    // A scenario file of these steps, in the folder; tete: top-level keys before them.
    static QString ecrisScenario(const QTemporaryDir &dossier, const QByteArray &etapes,
                                 const QByteArray &tete = {});
    static QJsonObject litJson(const QString &fichier);
    // Each step's result in a report.
    static QStringList resultats(const QJsonObject &rapport);
    QTemporaryDir m_cache; // the sketches' builds, apart from the user's
};

void TestVelorinCli::initTestCase()
{
    QVERIFY(m_cache.isValid());
    qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
}

TestVelorinCli::Execution TestVelorinCli::lance(const QStringList &arguments, int limiteMs, const QString &dossier)
{
    QProcess p;
    p.setWorkingDirectory(dossier);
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
    QTest::newRow("trace de deux firmwares") << QStringList{suiveur, suiveur, "--vcd", "s.vcd"}
                                             << "demandent un seul firmware";
    QTest::newRow("noyau invalide") << QStringList{suiveur, "--core", "4"} << "--core: 4";
    QTest::newRow("jobs invalide") << QStringList{suiveur, suiveur, "--jobs", "0"} << "--jobs: 0";
    QTest::newRow("scenario absent") << QStringList{suiveur, "--scenario", "absent.yaml"} << "absent.yaml";
    QTest::newRow("trace impossible") << QStringList{suiveur, "--vcd", "/absent/s.vcd"} << "/absent/s.vcd";
    // Snapshots of a batch stay below the current folder.
    QTest::newRow("instantane absolu dans un lot")
        << QStringList{"--scenario", SCENARIOS "/instantane_absolu.yaml", suiveur, suiveur}
        << "instantane_absolu.yaml:5: snapshot /tmp/carte.png refuse dans un lot";
    // Every output's folder is tried before anything is built or run.
    QTest::newRow("csv dans /proc")
        << QStringList { EXEMPLES "/clignote/", "--csv", "/proc/notes.csv" }
        << "impossible d'écrire /proc/notes.csv : le dossier /proc n'accepte pas de nouveaux fichiers";
    QTest::newRow("html sous /proc d'un lot")
        << QStringList { EXEMPLES "/clignote/", suiveur, "--html", "/proc/notes/html" }
        << "impossible d'écrire /proc/notes/html";
    QTest::newRow("retour dans un dossier absent")
        << QStringList { suiveur, "--feedback", "/absent/retour.txt" }
        << "impossible d'écrire /absent/retour.txt : dossier introuvable";
    QTest::newRow("fusion vers /proc") << QStringList { "--merge", "r.json", "--csv", "/proc/n.csv" }
                                       << "impossible d'écrire /proc/n.csv";
    QTest::newRow("instantane hors du dossier dans un lot")
        << QStringList{"--scenario", SCENARIOS "/instantane_parent.yaml", suiveur, suiveur}
        << "snapshot ../carte.png refuse dans un lot";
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
                               "--fail-text", "--serial-log", "--trajectory", "--report", "--realtime", "--help",
                               "--version"})
        QVERIFY2(e.sortie.contains(option), option);
    const Execution version = lance({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    QVERIFY2(version.sortie.startsWith("velorin-cli 2.") && version.sortie.contains("GPL version 3"),
             version.sortie.constData());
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

// Refused before the run, naming the file, the line and the key.
void TestVelorinCli::scenarioRefuse_data()
{
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QString>("message");
    QTest::newRow("etape mal ecrite") << "cle_mal_ecrite.yaml" << "cle_mal_ecrite.yaml:7: cle inconnue \"wait-serail\"";
    QTest::newRow("parametre inconnu") << "cle_de_parametre.yaml" << "cle_de_parametre.yaml:5:";
    QTest::newRow("yaml invalide") << "yaml_casse.yaml" << "yaml_casse.yaml:6: YAML invalide";
}

void TestVelorinCli::scenarioRefuse()
{
    QFETCH(QString, fichier);
    QFETCH(QString, message);
    const Execution e = lance({QStringLiteral(FIRMWARE_CLIGNOTE), "--scenario",
                               QStringLiteral(SCENARIOS "/") + fichier});
    QCOMPARE(e.code, 2);
    QVERIFY2(e.erreurs.contains(message.toUtf8()), e.erreurs.constData());
    if (fichier == QLatin1String("cle_de_parametre.yaml"))
        QVERIFY2(e.erreurs.contains("valeur"), e.erreurs.constData());
    QVERIFY2(e.sortie.isEmpty(), e.sortie.constData());  // nothing ran
}

// Steps against the blink example: what a failed step reports, and the command line over
// the scenario's own values.
void TestVelorinCli::scenarioEtapes_data()
{
    QTest::addColumn<QByteArray>("etapes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("attendus");
    const QByteArray debut = "  - wait-serial: \"clignote\"\n";
    QTest::newRow("reussi") << debut + "  - delay: 100ms\n  - expect-ledc: {pin: IO4, duty: 50, freq: 5}\n"
                                       "  - set-control: {part: bp1, value: pressed}\n"
                                       "  - wait-pin: {pin: IO2, value: 1, timeout: 10ms}\n"
                            << QStringList() << 0 << QStringList{"REUSSI", "scenario \"essai\" reussi (5 etapes)"};
    QTest::newRow("wait-serial echoue")
        << debut + "  - wait-serial: {text: \"jamais\", timeout: 300ms}\n" << QStringList() << 1
        << QStringList{"etape wait-serial (ligne 6) echouee", "attendu \"jamais\" sur la sortie serie en 0.300 s",
                       "vu "};
    QTest::newRow("expect-pin echoue") << debut + "  - expect-pin: {pin: IO2, value: 1}\n" << QStringList() << 1
                                       << QStringList{"expect-pin (ligne 6)", "attendu IO2 a 1; vu IO2 a 0"};
    QTest::newRow("expect-ledc echoue")
        << debut + "  - delay: 50ms\n  - expect-ledc: {pin: IO4, freq: 10}\n" << QStringList() << 1
        << QStringList{"expect-ledc (ligne 7)", "frequence 10.0 Hz", "vu IO4: rapport 50.0 %, frequence 5.0 Hz"};
    QTest::newRow("wait-pin jamais") << debut + "  - wait-pin: {pin: IO2, value: 1, timeout: 50ms}\n" << QStringList()
                                     << 1 << QStringList{"wait-pin (ligne 6)", "IO2 a 1 en 0.050 s", "IO2 toujours a 0"};
    QTest::newRow("duree maximale") << debut + "  - delay: 5s\n" << QStringList() << 1
                                    << QStringList{"delay (ligne 6)", "duree maximale du scenario atteinte (2.000 s)"};
    QTest::newRow("--timeout remplace celui du scenario")
        << debut + "  - wait-serial: jamais\n" << QStringList{"--timeout", "400ms"} << 1
        << QStringList{"avant la duree maximale (0.400 s)"};
    QTest::newRow("coupure, remise sous tension, reset")
        << debut + "  - set-control: {part: power, value: off}\n  - delay: 100ms\n"
                   "  - set-control: {part: power, value: on}\n  - wait-serial: {text: clignote, timeout: 500ms}\n"
                   "  - set-control: {part: reset}\n  - wait-serial: {text: clignote, timeout: 500ms}\n"
                   "  - delay: 50ms\n  - expect-ledc: {pin: IO4, duty: 50, freq: 5}\n"
        << QStringList() << 0 << QStringList{"reussi (9 etapes)"};
    QTest::newRow("carte eteinte") << debut + "  - set-control: {part: power, value: off}\n"
                                              "  - expect-ledc: {pin: IO4, duty: 50}\n"
                                   << QStringList() << 1 << QStringList{"expect-ledc (ligne 7)", "vu carte eteinte"};
    QTest::newRow("expect-robot sans robot") << debut + "  - expect-robot: {finished: true}\n" << QStringList() << 1
                                             << QStringList{"expect-robot (ligne 6)", "pas de robot"};
}

void TestVelorinCli::scenarioEtapes()
{
    QFETCH(QByteArray, etapes);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QStringList, attendus);
    QTemporaryDir dossier;
    const QString scenario = dossier.filePath(QStringLiteral("essai.yaml"));
    QFile f(scenario);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name: essai\nversion: 1\ntimeout: 2s\nsteps:\n" + etapes);
    f.close();
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const Execution e = lance(QStringList{QStringLiteral(FIRMWARE_CLIGNOTE), "--scenario", scenario, "--report", rapport}
                              + options);
    QCOMPARE(e.code, code);
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    for (const QString &a : attendus)
        QVERIFY2(resume.contains(a.toUtf8()), resume.constData());
    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(r.readAll()).object();
    QCOMPARE(json.value(QStringLiteral("scenario")).toString(), QStringLiteral("essai"));
    const QJsonObject echec = json.value(QStringLiteral("failed_step")).toObject();
    QCOMPARE(echec.isEmpty(), code == 0);
    if (code != 0)
        QVERIFY(echec.value(QStringLiteral("line")).toInt() >= 5);
}

// The line follower's scenario with every report: scores, JUnit, the signal trace.
void TestVelorinCli::scenarioSuiveurRapports()
{
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString junit = dossier.filePath(QStringLiteral("j.xml"));
    const QString vcd = dossier.filePath(QStringLiteral("s.vcd"));
    const QString logique = dossier.filePath(QStringLiteral("p.vcd"));
    const Execution e = lance({"--scenario", QStringLiteral(SCENARIO_SUIVEUR), QStringLiteral(FIRMWARE_SUIVEUR),
                               "--junit", junit, "--vcd", vcd, "--vcd-pulseview", logique, "--report", rapport},
                              120000);
    QVERIFY2(e.code == 0, e.sortie.right(600).constData());
    QVERIFY2(e.sortie.contains("velorin-cli: Parcours: "), e.sortie.right(600).constData());

    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QJsonObject score = QJsonDocument::fromJson(r.readAll()).object().value(QStringLiteral("score")).toObject();
    for (const char *cle : {"distance_mm", "limit_switch_first_closed_s", "max_deviation_mm", "rms_deviation_mm",
                            "off_line_s", "markers_crossed", "obstacles_touched", "battery_used_percent"})
        QVERIFY2(score.contains(QLatin1String(cle)), cle);
    QVERIFY(score.value(QStringLiteral("limit_switch_first_closed_s")).toDouble() > 50.0);
    QVERIFY(score.value(QStringLiteral("max_deviation_mm")).toDouble() < 15.0);
    QVERIFY(score.value(QStringLiteral("obstacles_touched")).toInt() >= 1);

    QFile j(junit);
    QVERIFY(j.open(QIODevice::ReadOnly));
    const QByteArray xml = j.readAll();
    QVERIFY2(xml.contains("<testsuite name=\"suiveur - premiere ligne\" tests=\"1\" failures=\"0\""), xml.constData());
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty())
        QCOMPARE(QProcess::execute(xmllint, {QStringLiteral("--noout"), junit}), 0);

    // Changes only: the motors' PWM as duty and frequency, never as edges.
    QFile v(vcd);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QVERIFY2(v.size() < 50 * 1024 * 1024, qPrintable(QString::number(v.size())));
    const QByteArray trace = v.readAll();
    QVERIFY(trace.startsWith("$version Velorin $end\n$timescale 1ns $end\n"));
    const int debut = trace.indexOf(" IO26_rapport $end");
    QVERIFY(debut > 0);
    const QByteArray id = trace.mid(trace.lastIndexOf(' ', debut - 1) + 1, debut - trace.lastIndexOf(' ', debut - 1) - 1);
    const int changements = trace.count(" " + id + "\n");
    QVERIFY2(changements > 10 && changements < 6000, qPrintable(QString::number(changements)));

    // The logic analyser's own importer reads the single-bit form to its end (99 s at 1 kHz).
    const QString sigrok = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (sigrok.isEmpty())
        return;
    QProcess p;
    p.start(sigrok, {"-I", "vcd:downsample=1000000", "-i", logique, "-C", "IO23,tx_bascule", "-O", "csv"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QList<QByteArray> echantillons = p.readAllStandardOutput().trimmed().split('\n');
    QVERIFY2(echantillons.size() > 99000 && echantillons.size() < 99100, qPrintable(QString::number(echantillons.size())));
    QVERIFY(echantillons.contains("1,0") || echantillons.contains("1,1"));  // the jack pulled
}

// A snapshot step draws the board panel and the track into a PNG, as they are at that instant
// (LED2 follows BP1).
void TestVelorinCli::instantane()
{
    QTemporaryDir dossier;
    const QString scenario = dossier.filePath(QStringLiteral("photo.yaml"));
    const QString image = dossier.filePath(QStringLiteral("carte.png"));
    QFile f(scenario);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray suite = "  - set-control: {part: bp1, value: pressed}\n"
                             "  - wait-pin: {pin: IO2, value: 1, timeout: 20ms}\n"
                             "  - snapshot: {file: allumee.png, part: board}\n";
    f.write("name: photo\nversion: 1\nsteps:\n  - wait-serial: clignote\n  - snapshot: " + image.toUtf8()
            + "\n" + suite);
    f.close();
    const Execution e
        = lance({ QStringLiteral(FIRMWARE_CLIGNOTE), "--scenario", scenario }, 60000, dossier.path());
    QVERIFY2(e.code == 0, e.sortie.constData());
    QImage i(image);
    QVERIFY(!i.isNull());
    QVERIFY2(i.width() > 600 && i.height() >= 400, qPrintable(QStringLiteral("%1x%2").arg(i.width()).arg(i.height())));
    const QImage allumee(dossier.filePath(QStringLiteral("allumee.png")));
    QVERIFY(!allumee.isNull());
    QVERIFY(allumee != i.copy(0, 0, allumee.width(), allumee.height()));
}

// Several firmwares in parallel: one that crashes, one that never yields and one that is
// missing fail their own rows only.
void TestVelorinCli::lot()
{
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("lot.csv"));
    const QString junit = dossier.filePath(QStringLiteral("lot.xml"));
    const QString rapport = dossier.filePath(QStringLiteral("lot.json"));
    const QStringList firmwares{QStringLiteral(FIRMWARE_SUIVEUR), QStringLiteral(FIRMWARE_PLANTE),
                                QStringLiteral(FIRMWARE_TOURNE), dossier.filePath(QStringLiteral("absent.bin")),
                                QStringLiteral(FIRMWARE_SUIVEUR)};
    const Execution e = lance(QStringList{"--scenario", QStringLiteral(SCENARIOS "/lot.yaml"), "--jobs", "2", "--csv",
                                          csv, "--junit", junit, "--report", rapport}
                                  + firmwares,
                              90000);
    QCOMPARE(e.code, 3);  // the worst row: a firmware crashed or did not yield
    const QList<QByteArray> lignes = e.sortie.trimmed().split('\n');
    QCOMPARE(lignes.size(), 7);  // heading, five rows, summary
    const char *attendus[] = {"REUSSI", "ERREUR", "ERREUR", "ERREUR", "REUSSI"};
    for (int k = 0; k < 5; ++k) {
        QVERIFY2(lignes[k + 1].startsWith(firmwares[k].toUtf8()), lignes[k + 1].constData());
        QVERIFY2(lignes[k + 1].contains(attendus[k]), lignes[k + 1].constData());
    }
    QVERIFY(lignes[2].contains("a plante"));
    QVERIFY(lignes[3].contains("ne rend pas la main"));
    QVERIFY(lignes[4].contains("introuvable"));
    QVERIFY2(lignes[6].contains("5 firmwares, 2 reussi(s), 0 echoue(s), 3 en erreur"), lignes[6].constData());

    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> rangs = c.readAll().trimmed().split('\n');
    QCOMPARE(rangs.size(), 6);
    QVERIFY(rangs[0].startsWith("firmware,resultat,code,temps_s"));
    QVERIFY(rangs[2].contains(",error,3,"));
    QFile j(junit);
    QVERIFY(j.open(QIODevice::ReadOnly));
    const QByteArray xml = j.readAll();
    QVERIFY2(xml.contains("tests=\"5\" failures=\"0\" errors=\"3\""), xml.constData());
    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(r.readAll()).object().value(QStringLiteral("firmwares")).toArray().size(), 5);
}

// The parts of a batch graded apart, then joined, give the batch's own CSV and JUnit counts,
// and the joined HTML report holds a page per firmware, with no remote resource.
void TestVelorinCli::partiesEtFusion()
{
    QTemporaryDir dossier;
    const QStringList firmwares { QStringLiteral(FIRMWARE_SUIVEUR), QStringLiteral(FIRMWARE_PLANTE),
                                  dossier.filePath(QStringLiteral("absent.bin")),
                                  QStringLiteral(FIRMWARE_CLIGNOTE), QStringLiteral(FIRMWARE_SUIVEUR) };
    const QStringList scenario { "--scenario", QStringLiteral(SCENARIOS "/lot.yaml"), "--jobs", "2",
                                 "--robot",    QStringLiteral(ZORVELLE_SUIVEUR) };
    const QString entier = dossier.filePath(QStringLiteral("entier.csv"));
    // The worst row decides the exit code: a crash (3).
    QCOMPARE(lance(scenario + QStringList { "--csv", entier } + firmwares, 90000).code, 3);
    QStringList parties;
    for (int k = 1; k <= 3; ++k) {
        parties << dossier.filePath(QStringLiteral("partie-%1.json").arg(k));
        const Execution e = lance(
            scenario + QStringList { "--shard", QStringLiteral("%1/3").arg(k), "--report", parties.last() }
                + firmwares,
            90000);
        QVERIFY2(e.code >= 0 && e.code <= 3, e.erreurs.constData());
    }
    const QString joint = dossier.filePath(QStringLiteral("joint.csv"));
    const QString junit = dossier.filePath(QStringLiteral("joint.xml"));
    const QString html = dossier.filePath(QStringLiteral("html"));
    const Execution fusion
        = lance(QStringList { "--merge", "--csv", joint, "--junit", junit, "--html", html } + parties);
    QCOMPARE(fusion.code, 3);
    QFile a(entier), b(joint), j(junit);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && j.open(QIODevice::ReadOnly));
    const QByteArray csv = a.readAll();
    QCOMPARE(csv.count('\n'), 6);
    QCOMPARE(b.readAll(), csv);
    const QByteArray xml = j.readAll();
    QVERIFY2(xml.contains("tests=\"5\" failures=\"1\" errors=\"2\""), xml.constData());
    // Pages are named after the firmware's folder.
    const QString absent = QFileInfo(dossier.path()).fileName() + QStringLiteral("/index.html");
    for (const QString &page : { QStringLiteral("index.html"), QStringLiteral("suiveur/index.html"),
                                 QStringLiteral("suiveur-2/index.html"), QStringLiteral("cli/index.html"),
                                 absent, QStringLiteral("clignote/retour.txt") }) {
        QFile f(QDir(html).filePath(page));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(page));
        QVERIFY2(!f.readAll().contains("://"), qPrintable(page));
    }
    QVERIFY(QFile::exists(QDir(html).filePath(QStringLiteral("suiveur/parcours.png"))));
    QCOMPARE(lance({ "--merge", dossier.filePath(QStringLiteral("absent.json")) }).code, 2);
}

QString TestVelorinCli::ecrisScenario(const QTemporaryDir &dossier, const QByteArray &etapes,
                                      const QByteArray &tete)
{
    const QString scenario = dossier.filePath(QStringLiteral("essai.yaml"));
    QFile f(scenario);
    if (f.open(QIODevice::WriteOnly))
        f.write("name: essai\nversion: 1\ntimeout: 2s\n" + tete + "steps:\n" + etapes);
    return scenario;
}

QJsonObject TestVelorinCli::litJson(const QString &fichier)
{
    QFile f(fichier);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QStringList TestVelorinCli::resultats(const QJsonObject &rapport)
{
    QStringList r;
    for (const QJsonValue &e : rapport.value(QStringLiteral("steps")).toArray())
        r.append(e.toObject().value(QStringLiteral("result")).toString());
    return r;
}

// Steps see every event at its instant: pulses shorter than the loop's stops, the state at
// the instant a wait held, a board switched off, controls the run follower scores.
void TestVelorinCli::etapesEvenements_data()
{
    QTest::addColumn<QByteArray>("etapes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<int>("ligne"); // of the step the report blames, 0 for none
    const QByteArray pret = "  - wait-serial: pret\n";
    const QByteArray eteinte = pret + "  - set-control: {part: power, value: off}\n";
    QTest::newRow("impulsions de 200 us")
        << pret + "  - write-serial: P\n  - wait-pin: {pin: IO2, value: 1, timeout: 100ms}\n"
        << QStringList() << 0 << "reussi (3 etapes)" << 0;
    QTest::newRow("etat a l'instant du texte") << pret
            + "  - write-serial: T\n  - wait-serial: T\n  - expect-pin: {pin: IO2, value: 0}\n"
              "  - wait-pin: {pin: IO2, value: 1, timeout: 10ms}\n"
                                               << QStringList() << 0 << "reussi (5 etapes)" << 0;
    QTest::newRow("expect-pin carte eteinte")
        << eteinte + "  - expect-pin: {pin: IO2, value: 0}\n"
        << QStringList() << 1 << "expect-pin (ligne 7) echouee: attendu IO2 a 0; vu carte eteinte" << 7;
    QTest::newRow("wait-pin carte eteinte") << eteinte + "  - wait-pin: {pin: IO2, value: 0, timeout: 10ms}\n"
                                            << QStringList() << 1 << "vu carte eteinte" << 7;
    QTest::newRow("expect-lcd carte eteinte") << eteinte + "  - expect-lcd: {line: 0, text: \"\"}\n"
                                              << QStringList() << 1 << "vu carte eteinte" << 7;
    QTest::newRow("expect-backlight carte eteinte")
        << eteinte + "  - expect-backlight: {r: 255, g: 255, b: 255}\n"
        << QStringList() << 1 << "vu carte eteinte" << 7;
    QTest::newRow("fin de course vue a l'instant")
        << QByteArray(
               "  - set-control: {part: limit-switch, value: pressed}\n  - expect-robot: {finished: true}\n")
        << QStringList { "--robot", ZORVELLE_SUIVEUR } << 0 << "reussi (2 etapes)" << 0;
    QTest::newRow("reset maintenu puis relache") << pret
            + "  - set-control: {part: reset, value: pressed}\n  - delay: 50ms\n"
              "  - expect-pin: {pin: IO2, value: 0}\n  - set-control: {part: reset, value: released}\n"
              "  - wait-serial: {text: pret, timeout: 500ms}\n"
                                                 << QStringList() << 0 << "reussi (6 etapes)" << 0;
    QTest::newRow("reset en impulsion") << pret
            + "  - set-control: {part: reset, value: pulse}\n"
              "  - wait-serial: {text: pret, timeout: 500ms}\n"
                                        << QStringList() << 0 << "reussi (3 etapes)" << 0;
    // A firmware that stops yielding is blamed, once, on the step that was running: the wait
    // whose text never came, or the step after a wait whose text was seen.
    const QByteArray bloque = pret + "  - write-serial: G\n";
    QTest::newRow("ne rend plus la main pendant une attente")
        << bloque + "  - wait-serial: {text: jamais, timeout: 10s}\n"
        << QStringList { "--timeout", "20s" } << 3 << "pendant l'etape wait-serial (ligne 7)" << 7;
    QTest::newRow("ne rend plus la main apres le texte attendu")
        << bloque + "  - wait-serial: bloque\n  - delay: 1s\n"
        << QStringList { "--timeout", "20s" } << 3 << "pendant l'etape delay (ligne 8)" << 8;
    // The command keeps a window of the output: a text that comes after 1.2 MiB is still found.
    QTest::newRow("texte apres 1 Mio de sortie")
        << pret + "  - write-serial: F\n  - wait-serial: apres le flot\n"
        << QStringList { "--timeout", "10s" } << 0 << "reussi (3 etapes)" << 0;
}

void TestVelorinCli::etapesEvenements()
{
    QFETCH(QByteArray, etapes);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, attendu);
    QFETCH(int, ligne);
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const Execution e = lance(QStringList { QStringLiteral(FIRMWARE_EVENEMENTS), "--scenario",
                                            ecrisScenario(dossier, etapes), "--report", rapport }
                              + options);
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    QVERIFY2(e.code == code, resume.constData());
    QVERIFY2(resume.contains(attendu.toUtf8()), resume.constData());
    // Said once on each stream.
    QCOMPARE(e.sortie.count(attendu.toUtf8()), 1);
    QVERIFY(e.erreurs.count(attendu.toUtf8()) <= 1);
    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(r.readAll()).object();
    QCOMPARE(json.value(QStringLiteral("failed_step")).toObject().value(QStringLiteral("line")).toInt(),
             ligne);
}

// Pin steps see an LEDC output (PWM, tone) as a meter would: fully on is high, off is low, in
// between the level of its wave at that instant; the message names the PWM.
void TestVelorinCli::etapesMli_data()
{
    QTest::addColumn<QByteArray>("etapes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("attendu");
    const QByteArray plein = "  - wait-serial: plein\n";
    // Half duty at 5 kHz: from a rising edge, high for 100 us, then low for 100 us.
    const QByteArray creneau = "  - wait-serial: moitie\n  - wait-pin: {pin: IO4, value: 0, timeout: 5ms}\n"
                               "  - wait-pin: {pin: IO4, value: 1, timeout: 5ms}\n  - delay: 0.05ms\n";
    QTest::newRow("100 % haut") << plein + "  - expect-pin: {pin: IO4, value: 1}\n" << 0 << "reussi (2 etapes)";
    QTest::newRow("100 % jamais bas") << plein + "  - wait-pin: {pin: IO4, value: 0, timeout: 20ms}\n" << 1
                                      << "vu IO4 en MLI 100 % à 5 kHz, jamais à 0";
    QTest::newRow("50 % haut puis bas")
        << creneau + "  - expect-pin: {pin: IO4, value: 1}\n  - delay: 0.1ms\n  - expect-pin: {pin: IO4, value: 0}\n"
        << 0 << "reussi (7 etapes)";
    QTest::newRow("50 % vu bas") << creneau + "  - delay: 0.1ms\n  - expect-pin: {pin: IO4, value: 1}\n" << 1
                                 << "attendu IO4 a 1; vu IO4 en MLI 50 % à 5 kHz, niveau 0 à cet instant";
    QTest::newRow("0 % bas") << QByteArray("  - wait-serial: eteint\n  - expect-pin: {pin: IO4, value: 0}\n") << 0
                             << "reussi (2 etapes)";
    // 440 Hz: periods of 2.27 ms, high for their first 1.14 ms.
    QTest::newRow("tone") << plein + "  - wait-pin: {pin: IO2, value: 0, timeout: 5ms}\n"
                                     "  - wait-pin: {pin: IO2, value: 1, timeout: 5ms}\n  - delay: 1ms\n"
                                     "  - expect-pin: {pin: IO2, value: 1}\n  - delay: 0.5ms\n"
                                     "  - expect-pin: {pin: IO2, value: 1}\n"
                          << 1 << "vu IO2 en MLI 50 % à 440 Hz, niveau 0 à cet instant";
}

void TestVelorinCli::etapesMli()
{
    QFETCH(QByteArray, etapes);
    QFETCH(int, code);
    QFETCH(QString, attendu);
    QTemporaryDir dossier;
    const Execution e = lance({ QStringLiteral(FIRMWARE_MLI), "--scenario", ecrisScenario(dossier, etapes) });
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    QVERIFY2(e.code == code, resume.constData());
    QVERIFY2(resume.contains(attendu.toUtf8()), resume.constData());
}

// In mode note a failed wait ends at its timeout and shifts the steps after it: each step says
// when it ran and, when later than its place in the scenario, why; an anchor (at:) puts a
// step back at its instant.
void TestVelorinCli::etapesEnRetard_data()
{
    QTest::addColumn<QByteArray>("derniere"); // the last step, after a wait that failed
    QTest::addColumn<double>("debut");
    QTest::addColumn<double>("prevu"); // -1: on time
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("retour");
    const QByteArray verif = "  - expect-pin: {pin: IO2, value: 0}\n    label: LED2 eteinte\n";
    QTest::newRow("decalee par l'echec") << verif << 1.0 << 0.7 << "Texte absent"
                                         << "(vérifié à 1,0 s au lieu de 0,7 s : l'étape « Texte absent » a échoué avant)";
    QTest::newRow("ancre depassee") << verif + "    at: 0.8s\n" << 1.0 << 0.8 << "Texte absent"
                                    << "(vérifié à 1,0 s au lieu de 0,8 s : l'étape « Texte absent » a échoué avant)";
    QTest::newRow("ancre a venir") << verif + "    at: 1.5s\n" << 1.5 << -1.0 << "" << "LED2 eteinte : réussi\n";
    QTest::newRow("ancre apres une etape longue")
        << "  - delay: 600ms\n    at: 1s\n" + verif + "    at: 1.5s\n" << 1.6 << 1.5 << "delay (ligne 11)"
        << "(vérifié à 1,6 s au lieu de 1,5 s : l'étape « delay (ligne 11) » s'est terminée après)";
}

void TestVelorinCli::etapesEnRetard()
{
    QFETCH(QByteArray, derniere);
    QFETCH(double, debut);
    QFETCH(double, prevu);
    QFETCH(QString, cause);
    QFETCH(QString, retour);
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString texte = dossier.filePath(QStringLiteral("retour.txt"));
    const QByteArray etapes = "  - wait-serial: \"clignote: LED1\"\n    at: 0.5s\n"
                              "  - wait-serial: {text: jamais, timeout: 300ms}\n    label: Texte absent\n"
                              "  - delay: 200ms\n"
        + derniere;
    const Execution e = lance({ QStringLiteral(FIRMWARE_CLIGNOTE), "--scenario",
                                ecrisScenario(dossier, etapes, "mode: note\n"), "--report", rapport, "--feedback",
                                texte });
    QVERIFY2(e.code == 1, e.sortie.right(400).constData());
    const QJsonArray liste = litJson(rapport).value(QStringLiteral("steps")).toArray();
    const QJsonObject etape = liste.last().toObject();
    QCOMPARE(etape.value(QStringLiteral("started_s")).toDouble(), debut);
    QCOMPARE(etape.value(QStringLiteral("planned_s")).toDouble(-1), prevu);
    QCOMPARE(etape.value(QStringLiteral("late_because")).toArray().first().toString(), cause);
    // The failed wait itself ran at its place.
    QVERIFY(!liste.at(1).toObject().contains(QStringLiteral("planned_s")));
    QFile f(texte);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    QVERIFY2(t.contains(retour), qPrintable(t));
}

// Outputs are checked before anything runs and never replaced by an incomplete file.
void TestVelorinCli::sortiesIntactes_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("message");
    QTest::newRow("fichier special") << "special" << "--report: /dev/full existe et n'est pas un fichier ordinaire";
    QTest::newRow("tube nomme") << "tube" << "n'est pas un fichier ordinaire";
    QTest::newRow("meme fichier deux fois") << "double" << "--vcd et --vcd-pulseview nomment le meme fichier";
    QTest::newRow("firmware refuse") << "refuse" << "firmware refuse";
}

void TestVelorinCli::sortiesIntactes()
{
    QFETCH(QString, cas);
    QFETCH(QString, message);
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString tube = dossier.filePath(QStringLiteral("tube"));
    QFile ancien(rapport);
    QVERIFY(ancien.open(QIODevice::WriteOnly));
    ancien.write("ancien");
    ancien.close();
    QVERIFY(mkfifo(QFile::encodeName(tube).constData(), 0600) == 0);
    QStringList arguments{QStringLiteral(FIRMWARE_CLIGNOTE), "--timeout", "100ms", "--report", rapport};
    if (cas == QLatin1String("special"))
        arguments = QStringList{QStringLiteral(FIRMWARE_CLIGNOTE), "--report", "/dev/full"};
    else if (cas == QLatin1String("tube"))
        arguments << "--junit" << tube;
    else if (cas == QLatin1String("double"))
        arguments << "--vcd" << dossier.filePath("s.vcd") << "--vcd-pulseview" << dossier.filePath("./s.vcd");
    else
        arguments[0] = QStringLiteral(ZORVELLE_SUIVEUR);
    const Execution e = lance(arguments);
    QCOMPARE(e.code, 2);
    QVERIFY2(e.erreurs.contains(message.toUtf8()), e.erreurs.constData());
    QCOMPARE(e.erreurs.count('\n'), 1);
    QVERIFY2(e.sortie.isEmpty(), e.sortie.constData());
    QVERIFY(ancien.open(QIODevice::ReadOnly));
    QCOMPARE(ancien.readAll(), QByteArray("ancien"));
    QVERIFY(QFileInfo(tube).isFile() == false && QFileInfo::exists(tube));
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

// In a batch, each firmware's snapshot is its own file, named after the firmware's folder.
void TestVelorinCli::instantanesDuLot()
{
    QTemporaryDir dossier;
    for (const char *eleve : {"alice", "bob"}) {
        QVERIFY(QDir(dossier.path()).mkdir(QLatin1String(eleve)));
        QVERIFY(QFile::copy(QStringLiteral(FIRMWARE_EVENEMENTS), dossier.filePath(QLatin1String(eleve) + "/firmware.bin")));
    }
    const QString scenario = ecrisScenario(dossier, "  - wait-serial: pret\n  - snapshot: photos/carte.png\n");
    QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("photos")));
    const Execution e = lance({"--scenario", scenario, "alice/firmware.bin", "bob/firmware.bin"}, 60000, dossier.path());
    QVERIFY2(e.code == 0, e.sortie.constData());
    const QStringList photos = QDir(dossier.filePath(QStringLiteral("photos"))).entryList(QDir::Files, QDir::Name);
    QCOMPARE(photos, (QStringList{"carte-alice.png", "carte-bob.png"}));
    QVERIFY(!QImage(dossier.filePath(QStringLiteral("photos/carte-bob.png"))).isNull());
}

// SIGINT or SIGTERM: the run or the batch stops its children, removes its temporary files
// and leaves the outputs untouched.
void TestVelorinCli::arretPropre_data()
{
    QTest::addColumn<bool>("lot");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("execution, SIGTERM") << false << int(SIGTERM) << 143;
    QTest::newRow("lot, SIGINT") << true << int(SIGINT) << 130;
}

void TestVelorinCli::arretPropre()
{
    QFETCH(bool, lot);
    QFETCH(int, signal);
    QFETCH(int, code);
    QTemporaryDir dossier;
    QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("tmp")));
    const QString tmp = dossier.filePath(QStringLiteral("tmp"));
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    QFile ancien(rapport);
    QVERIFY(ancien.open(QIODevice::WriteOnly));
    ancien.write("ancien");
    ancien.close();
    QStringList arguments{"--realtime", "--timeout", "60s", "--report", rapport, "--csv", dossier.filePath("c.csv"),
                          QStringLiteral(FIRMWARE_SUIVEUR)};
    if (lot)
        arguments << QStringLiteral(FIRMWARE_CLIGNOTE);
    else
        arguments << "--serial-log" << dossier.filePath("s.log") << "--vcd" << dossier.filePath("s.vcd");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELORIN_CLI), arguments);
    QVERIFY(p.waitForStarted());
    // Running: the board's flash image (one per child in a batch) is in the temporary folder.
    const auto flashs = [&] { return QDir(tmp).entryList({"velorin_flash_*"}, QDir::Files).size(); };
    QTRY_VERIFY_WITH_TIMEOUT(flashs() == (lot ? 2 : 1), 20000);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    const QByteArray erreurs = p.readAllStandardError();
    QVERIFY2(erreurs.endsWith("sorties laissees intactes\n"), erreurs.constData());
    QVERIFY(ancien.open(QIODevice::ReadOnly));
    QCOMPARE(ancien.readAll(), QByteArray("ancien"));
    // Only Qt's own runtime folder (when the session has none) may stay.
    QStringList restes = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    restes.removeIf([](const QString &n) { return n.startsWith(QLatin1String("runtime-")); });
    QCOMPARE(restes, QStringList());
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.json"});
}

// Reports say what they mean: no robot figure without a robot, rounded numbers, no
// diagnostics line unasked, the real parallelism, a crash's step and panic line, LEDC
// outputs in the logic analyser's file.
void TestVelorinCli::rapportsLisibles()
{
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString logique = dossier.filePath(QStringLiteral("p.vcd"));
    const Execution seul = lance({QStringLiteral(FIRMWARE_CLIGNOTE), "--timeout", "1s", "--report", rapport,
                                  "--vcd-pulseview", logique});
    QCOMPARE(seul.code, 0);
    QVERIFY2(!seul.erreurs.contains("EspDiag"), seul.erreurs.constData());
    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(r.readAll()).object();
    QVERIFY(json.value(QStringLiteral("max_tape_distance_mm")).isNull());
    const double mur = json.value(QStringLiteral("wall_s")).toDouble();
    QCOMPARE(std::round(mur * 1000) / 1000, mur);
    // The 5 Hz blink of LED1 (IO4) as a square wave: 5 rising edges in one second.
    QFile v(logique);
    QVERIFY(v.open(QIODevice::ReadOnly));
    const QByteArray trace = v.readAll();
    const qsizetype declaration = trace.indexOf(" IO4_pwm $end");
    QVERIFY(declaration > 0);
    const QByteArray id = trace.mid(trace.lastIndexOf(' ', declaration - 1) + 1,
                                    declaration - trace.lastIndexOf(' ', declaration - 1) - 1);
    QVERIFY2(qAbs(trace.count("\n1" + id + "\n") - 5) <= 1, qPrintable(QString::number(trace.count("\n1" + id + "\n"))));

    const QString csv = dossier.filePath(QStringLiteral("lot.csv"));
    const Execution lot = lance({"--scenario", SCENARIOS "/lot.yaml", "--jobs", "8", "--csv", csv,
                                 QStringLiteral(FIRMWARE_SUIVEUR), QStringLiteral(FIRMWARE_PLANTE)});
    QCOMPARE(lot.code, 3);
    QVERIFY2(lot.sortie.contains("reel ") && lot.sortie.contains(" s, 2 en parallele\n"), lot.sortie.constData());
    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> rangs = c.readAll().trimmed().split('\n');
    QCOMPARE(rangs.size(), 3);
    QVERIFY2(rangs[2].contains(",error,3,") && rangs[2].contains(",wait-serial (ligne 6),"), rangs[2].constData());
    QVERIFY2(rangs[2].contains("(Guru Meditation Error: Core "), rangs[2].constData());
}

// A scenario with points on a firmware that fails two of its steps: graded (mode note or
// --tout), every step runs and earns its points; otherwise the run stops at the first failure
// and the rest is not run. Report, summary, CSV and JUnit give each step and the totals.
void TestVelorinCli::etapesNotees_data()
{
    QTest::addColumn<QByteArray>("tete");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("attendus");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("junit");
    const QStringList tout { "reussi", "echoue", "echoue", "reussi", "reussi" };
    const QStringList arret { "reussi", "echoue", "non execute", "non execute", "non execute" };
    QTest::newRow("mode note") << QByteArray("mode: note\n") << QStringList() << tout << "4/7.5"
                               << "tests=\"5\" failures=\"2\" errors=\"0\" skipped=\"0\"";
    // The same lines in every row.
    QTest::newRow("--tout") << QByteArray("# --tout\n") << QStringList { "--tout" } << tout << "4/7.5"
                            << "tests=\"5\" failures=\"2\" errors=\"0\" skipped=\"0\"";
    QTest::newRow("arret au premier echec")
        << QByteArray("# sans mode\n") << QStringList() << arret << "1/7.5"
        << "tests=\"5\" failures=\"1\" errors=\"0\" skipped=\"3\"";
}

void TestVelorinCli::etapesNotees()
{
    QFETCH(QByteArray, tete);
    QFETCH(QStringList, options);
    QFETCH(QStringList, attendus);
    QFETCH(QString, points);
    QFETCH(QString, junit);
    QTemporaryDir dossier;
    const QByteArray etapes
        = "  - wait-serial: pret\n    label: \"Message de départ\"\n    points: 1\n"
          "  - points: 2\n    expect-pin: {pin: IO2, value: 1}\n"
          "  - wait-serial: {text: jamais, timeout: 200ms}\n    points: 1.5\n"
          "  - write-serial: T\n"
          "  - wait-pin: {pin: IO2, value: 1, timeout: 50ms}\n    label: LED\n    points: 3\n";
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString csv = dossier.filePath(QStringLiteral("r.csv"));
    const QString xml = dossier.filePath(QStringLiteral("r.xml"));
    const Execution e = lance(QStringList { QStringLiteral(FIRMWARE_EVENEMENTS), "--scenario",
                                            ecrisScenario(dossier, etapes, tete), "--report", rapport,
                                            "--csv", csv, "--junit", xml }
                              + options);
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    QVERIFY2(e.code == 1, resume.constData());
    QVERIFY2(resume.contains("etape expect-pin (ligne 9) echouee: attendu IO2 a 1; vu IO2 a 0"),
             resume.constData());
    QCOMPARE(resume.contains("(et 1 autre etape echouee)"), attendus[2] == QLatin1String("echoue"));
    QVERIFY2(resume.contains(" - points " + points.toUtf8() + " - simule "), resume.constData());

    const QJsonObject r = litJson(rapport);
    QCOMPARE(resultats(r), attendus);
    QCOMPARE(QStringLiteral("%1/%2").arg(r.value("points").toDouble()).arg(r.value("points_max").toDouble()),
             points);
    const QJsonArray pas = r.value(QStringLiteral("steps")).toArray();
    const QJsonObject premier = pas[0].toObject(), second = pas[1].toObject(), troisieme = pas[2].toObject();
    QCOMPARE(premier.value("label").toString(), QStringLiteral("Message de départ"));
    QCOMPARE(premier.value("points").toDouble(), 1.0);
    QCOMPARE(second.value("line").toInt(), 9);
    QCOMPARE(second.value("step").toString(), QStringLiteral("expect-pin"));
    QCOMPARE(second.value("expected").toString(), QStringLiteral("IO2 a 1"));
    QCOMPARE(second.value("seen").toString(), QStringLiteral("IO2 a 0"));
    QCOMPARE(second.value("points").toDouble(), 0.0);
    QCOMPARE(second.value("points_max").toDouble(), 2.0);
    QVERIFY(!pas[3].toObject().contains("points_max")); // the step gives none
    if (attendus[2] == QLatin1String("echoue")) {
        // The failed wait ended at its timeout, and the run went on from there.
        const double debut = second.value("at_s").toDouble();
        QVERIFY(qAbs(troisieme.value("at_s").toDouble() - debut - 0.2) < 0.0015);
        QVERIFY(pas[4].toObject().value("at_s").toDouble() > debut + 0.2);
        QCOMPARE(pas[4].toObject().value("seen").toString(), QStringLiteral("IO2 a 1"));
    } else {
        QVERIFY(troisieme.value("at_s").isNull());
        QCOMPARE(troisieme.value("seen").toString(), QString());
    }

    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = c.readAll().trimmed().split('\n');
    QVERIFY(lignes[0].endsWith(",etape,message,points,points_max,remarque"));
    // The points, then an empty remark.
    QVERIFY2(lignes[1].endsWith("," + points.replace('/', ',').toUtf8() + ","), lignes[1].constData());
    QFile j(xml);
    QVERIFY(j.open(QIODevice::ReadOnly));
    const QByteArray junitXml = j.readAll();
    QVERIFY2(junitXml.contains(junit.toUtf8()), junitXml.constData());
    QVERIFY2(junitXml.contains("<testcase name=\"wait-pin (ligne 14) - LED\" classname=\"" FIRMWARE_EVENEMENTS
                               "\""),
             junitXml.constData());
    QVERIFY(junitXml.contains("<property name=\"points_max\" value=\"1.5\"/>"));
}

// What ends a graded run early, and what the feedback says of it: a crash fails the running
// step and leaves the rest with its cause; a loop() that no longer returns is named.
void TestVelorinCli::finNotee_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("etapes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("attendus");
    QTest::addColumn<QStringList>("retour");
    QTest::addColumn<QStringList>("absents");
    QTest::newRow("plantage") << QStringLiteral(FIRMWARE_PLANTE)
                              << QByteArray(
                                     "  - wait-serial: \"plante bientot\"\n    points: 1\n"
                                     "  - expect-pin: {pin: IO2, value: 1}\n    label: LED\n    points: 1\n"
                                     "  - delay: 500ms\n    points: 1\n"
                                     "  - wait-serial: {text: jamais, timeout: 100ms}\n    label: Réponse\n"
                                     "    points: 2\n")
                              << 3 << QStringList { "reussi", "echoue", "echoue", "non execute" }
                              << QStringList { "Note : 1 / 5",
                                               "- LED : « IO2 a 1 » attendu, vu « IO2 a 0 » — 0/1",
                                               "- delay (ligne 11) : échouée : le firmware a plante a 0.1",
                                               "- Réponse : non exécutée — 0/2",
                                               "Plantage pendant l'étape delay (ligne 11) à 0.1",
                                               "Message de la carte :\nGuru Meditation Error" }
                              << QStringList { "loop()" };
    QTest::newRow("loop bloquee")
        << QStringLiteral(FIRMWARE_EVENEMENTS)
        << QByteArray("  - wait-serial: pret\n  - write-serial: B\n  - wait-serial: bloque\n"
                      "  - wait-serial: {text: jamais, timeout: 500ms}\n    label: Réponse\n"
                      "    points: 1\n")
        << 1 << QStringList { "reussi", "reussi", "reussi", "echoue" }
        << QStringList { "Note : 0 / 1", "loop() n'est plus rappelée depuis 0.5" }
        << QStringList { "Plantage" };
    // A sketch whose loop task deleted itself, all its work in another task.
    QTest::newRow("tache de loop supprimee")
        << QStringLiteral(FIRMWARE_TACHE_SEULE)
        << QByteArray(
               "  - wait-serial: tache\n  - wait-serial: {text: jamais, timeout: 500ms}\n    points: 1\n")
        << 1 << QStringList { "reussi", "echoue" } << QStringList { "Note : 0 / 1" }
        << QStringList { "loop()" };
    QTest::newRow("loop rappelee") << QStringLiteral(FIRMWARE_EVENEMENTS)
                                   << QByteArray(
                                          "  - wait-serial: pret\n"
                                          "  - wait-serial: {text: jamais, timeout: 500ms}\n    points: 1\n")
                                   << 1 << QStringList { "reussi", "echoue" }
                                   << QStringList { "Note : 0 / 1" } << QStringList { "loop()" };
}

void TestVelorinCli::finNotee()
{
    QFETCH(QString, firmware);
    QFETCH(QByteArray, etapes);
    QFETCH(int, code);
    QFETCH(QStringList, attendus);
    QFETCH(QStringList, retour);
    QFETCH(QStringList, absents);
    QTemporaryDir dossier;
    const QString rapport = dossier.filePath(QStringLiteral("r.json"));
    const QString texte = dossier.filePath(QStringLiteral("retour.txt"));
    const Execution e = lance({ firmware, "--scenario", ecrisScenario(dossier, etapes, "mode: note\n"),
                                "--report", rapport, "--feedback", texte });
    QVERIFY2(e.code == code, e.sortie.right(400).constData());
    const QJsonObject r = litJson(rapport);
    QCOMPARE(resultats(r), attendus);
    const QJsonArray pas = r.value(QStringLiteral("steps")).toArray();
    if (code == 3) {
        // The step the crash ended and the one it left both carry its cause.
        for (int i : { 2, 3 })
            QVERIFY2(pas[i].toObject().value("seen").toString().startsWith("le firmware a plante a "),
                     qPrintable(pas[i].toObject().value("seen").toString()));
        QCOMPARE(r.value("failed_step").toObject().value("line").toInt(), 11);
    }
    QFile f(texte);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    for (const QString &p : retour)
        QVERIFY2(t.contains(p), qPrintable(QStringLiteral("« %1 » absent de :\n%2").arg(p, t)));
    for (const QString &a : absents)
        QVERIFY2(!t.contains(a), qPrintable(QStringLiteral("« %1 » présent dans :\n%2").arg(a, t)));
    QCOMPARE(r.contains("loop_not_called_s"), t.contains("loop()"));
}

// Sketches wherever a firmware goes, built first into the cache (never into the sketch's
// folder); one that does not compile is its own row: exit code 4 and its first error.
void TestVelorinCli::croquis_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // "sortie:", "erreurs:" or "csv:" (of %T/notes.csv), then a pattern one of its lines matches.
    QTest::addColumn<QStringList>("attendus");
    const QString scenario = QStringLiteral(EXEMPLES "/clignote/clignote.yaml");
    const QString clignote = QStringLiteral(EXEMPLES "/clignote");
    const auto ligne = [](const QString &chemin, const QString &suite) {
        return "sortie:^" + QRegularExpression::escape(chemin) + suite;
    };
    const QString un = "sortie:^velorin-cli: compilation de 1 croquis en [0-9.]+ s : ";
    const QString reussi = "sortie:^velorin-cli: REUSSI \\(scenario \"clignote\" reussi \\(10 etapes\\)\\)";
    // GCC quotes with ‘’ in a UTF-8 locale.
    const QString casse = "ne compile pas: casse\\.ino:6:\\d+: erreur: expected .;. before .}. token";
    QTest::newRow("dossier") << QStringList { "--scenario", scenario, clignote } << 0
                             << QStringList { un, reussi };
    QTest::newRow("fichier .ino") << QStringList { "--scenario", scenario, clignote + "/clignote.ino" } << 0
                                  << QStringList { un, reussi };
    QTest::newRow("projet PlatformIO, noyau 2")
        << QStringList { "--scenario", scenario, SKETCHES "/pio" } << 0
        << QStringList { un, reussi,
                         "sortie:^clignote: LED1 a 5 Hz, LED2 suit BP1 \\(coeur 2, exercice 7\\)$" };
    QTest::newRow("erreur de syntaxe")
        << QStringList { "--scenario", scenario, SKETCHES "/casse" } << 4
        << QStringList { un + ".*1 en échec", "erreurs:^velorin-cli: " + casse + "$" };
    const QStringList lot { clignote, SKETCHES "/casse/casse.ino", SKETCHES "/pio/platformio.ini",
                            FIRMWARE_CLIGNOTE };
    QTest::newRow("lot, un croquis casse")
        << QStringList { "--scenario", scenario, "--jobs", "2", "--csv", "%T/notes.csv" } + lot << 4
        // Built by the rows above, the broken one too: nothing is compiled again.
        << QStringList { "sortie:^velorin-cli: compilation de 3 croquis en [0-9.]+ s : 0 compilé\\(s\\), 2 déjà à "
                         "jour, 1 en échec",
                         ligne(clignote, "/ +REUSSI "),
                         ligne(SKETCHES "/casse/casse.ino", " +ERREUR .*  " + casse),
                         ligne(SKETCHES "/pio/platformio.ini", " +REUSSI "),
                         ligne(FIRMWARE_CLIGNOTE, " +REUSSI "),
                         "sortie:^velorin-cli: 4 firmwares, 3 reussi\\(s\\), 0 echoue\\(s\\), 1 en erreur",
                         "csv:^" + QRegularExpression::escape(SKETCHES "/casse/casse.ino") + ",error,4,.*,"
                             + casse };
    // Graded: a sketch that does not compile earns none of the scenario's points.
    QTest::newRow("lot note, un croquis casse")
        << QStringList { "--scenario", SCENARIOS "/clignote_points.yaml", "--csv", "%T/notes.csv", clignote,
                         SKETCHES "/casse" } << 4
        << QStringList { "csv:^" + QRegularExpression::escape(clignote) + "/,passed,0,.*,5,5,$",
                         "csv:^" + QRegularExpression::escape(SKETCHES "/casse") + "/,error,4,.*,0,5,$" };
    // Every run of a batch gets the generation its sketch was built for; one sketch named twice
    // is built once.
    QTest::newRow("lot en noyau 2") << QStringList { "--core",          "2",
                                                     "--expect-text",   "coeur 2",
                                                     "--timeout",       "1s",
                                                     SKETCHES "/coeur", SKETCHES "/coeur/coeur.ino" }
                                    << 0
                                    << QStringList { "sortie:^velorin-cli: compilation de 1 croquis en ",
                                                     "sortie:^velorin-cli: 2 firmwares, 2 reussi\\(s\\)" };
}

void TestVelorinCli::croquis()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QStringList, attendus);
    QTemporaryDir dossier;
    arguments.replaceInStrings(QStringLiteral("%T"), dossier.path());
    const Execution e = lance(arguments, 240000);
    QVERIFY2(e.code == code, (e.sortie + e.erreurs).constData());
    QFile csv(dossier.filePath(QStringLiteral("notes.csv")));
    const QByteArray notes = csv.open(QIODevice::ReadOnly) ? csv.readAll() : QByteArray();
    int lignesErreurs = 0;
    for (const QString &attendu : std::as_const(attendus)) {
        const qsizetype deuxPoints = attendu.indexOf(QLatin1Char(':'));
        const QString ou = attendu.left(deuxPoints);
        const QByteArray &texte = ou == QLatin1String("sortie") ? e.sortie
            : ou == QLatin1String("csv")                        ? notes
                                                                : e.erreurs;
        lignesErreurs += ou == QLatin1String("erreurs");
        const QRegularExpression motif(attendu.mid(deuxPoints + 1), QRegularExpression::MultilineOption);
        QVERIFY2(motif.match(QString::fromUtf8(texte)).hasMatch(),
                 qPrintable(motif.pattern() + QStringLiteral("\n---\n") + QString::fromUtf8(texte)));
    }
    // One line per error, none more.
    QCOMPARE(e.erreurs.count('\n'), lignesErreurs);
    for (const QString &croquis : { QStringLiteral(EXEMPLES "/clignote"), QStringLiteral(SKETCHES "/casse"),
                                    QStringLiteral(SKETCHES "/pio"), QStringLiteral(SKETCHES "/coeur") })
        QVERIFY2(!QFileInfo::exists(croquis + "/build") && !QFileInfo::exists(croquis + "/.pio"),
                 qPrintable(croquis));
}

// Ctrl-C while sketches build: the builders (in process groups of their own) stop with the
// command, and no build is left running.
void TestVelorinCli::compilationInterrompue()
{
    QTemporaryDir dossier;
    QFile modele(QStringLiteral(EXEMPLES "/clignote/clignote.ino"));
    QVERIFY(modele.open(QIODevice::ReadOnly));
    const QByteArray texte = modele.readAll();
    QStringList croquis;
    for (int k = 0; k < 8; ++k) {
        const QString nom = QStringLiteral("interrompu%1").arg(k);
        QVERIFY(QDir(dossier.path()).mkdir(nom));
        QFile f(dossier.filePath(nom + "/" + nom + ".ino"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(texte + "// " + nom.toUtf8() + "\n");
        croquis << dossier.filePath(nom);
    }
    // The builders' temporary folders go to a folder of the test's.
    QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("tmp")));
    const QString tmp = dossier.filePath(QStringLiteral("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELORIN_CLI), QStringList { "--jobs", "2" } + croquis);
    QVERIFY(p.waitForStarted());
    // The first builds are running once their cache folders exist.
    const QDir cache(m_cache.filePath(QStringLiteral("velorin")));
    QTRY_VERIFY_WITH_TIMEOUT(!cache.entryList({ "interrompu1-*" }, QDir::Dirs).isEmpty(), 60000);
    // A build holds its temporary folder while it compiles.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(tmp).entryList({ "velorin-cli-*" }, QDir::Dirs).isEmpty(), 60000);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(p.readAllStandardError().endsWith("interrompu (SIGINT), sorties laissees intactes\n"));
    QVERIFY(cache.entryList({ "interrompu7-*" }, QDir::Dirs).isEmpty());
    // Only Qt's own runtime folder (when the session has none) may stay.
    QStringList temporaires = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    temporaires.removeIf([](const QString &n) { return n.startsWith(QLatin1String("runtime-")); });
    QCOMPARE(temporaires, QStringList());
    // No process still names the sketches.
    QStringList restes;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(dossier.path().toUtf8()))
            restes << pid;
    }
    QCOMPARE(restes, QStringList());
}

// The firmware's serial text is data on the terminal: escaped, and no line of it passes for the
// command's own; the serial log keeps its bytes.
void TestVelorinCli::texteDuFirmware()
{
    QTemporaryDir dossier;
    const QString journal = dossier.filePath(QStringLiteral("serie.log"));
    const Execution e = lance(
        { QStringLiteral(FIRMWARE_TEXTE_HOSTILE), "--expect-text", "pret", "--serial-log", journal });
    QCOMPARE(e.code, 0);
    for (const char c : { '\x1b', '\a', '\r' })
        QVERIFY2(!e.sortie.contains(c), e.sortie.constData());
    QVERIFY2(!e.sortie.contains("\xe2\x80\xae"), e.sortie.constData());
    QVERIFY2(e.sortie.contains("\\x1b[2J\\x1b[31mrouge\\x1b[0m\n[série] velorin-cli: REUSSI (faux)\n"
                               "bip\\x07 \\u202efin\npret\n"),
             e.sortie.constData());
    QStringList propres;
    for (const QByteArray &l : e.sortie.split('\n')) {
        if (l.startsWith("velorin-cli:"))
            propres << QString::fromUtf8(l);
    }
    QCOMPARE(propres.size(), 1);
    QVERIFY(propres.first().startsWith(QLatin1String("velorin-cli: REUSSI (texte attendu vu")));
    QFile f(journal);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("\x1b[2J\x1b[31mrouge\x1b[0m\r\nvelorin-cli: REUSSI (faux)\n"));
}

QTEST_GUILESS_MAIN(TestVelorinCli)
#include "tst_velorincli.moc"
