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
    void sortiesIntactes_data();
    void sortiesIntactes();
    void instantanesDuLot();
    void arretPropre_data();
    void arretPropre();
    void rapportsLisibles();

private:
    struct Execution
    {
        int code = -1;
        QByteArray sortie;
        QByteArray erreurs;
        qint64 murMs = 0;
    };
    static Execution lance(const QStringList &arguments, int limiteMs = 60000, const QString &dossier = {});
    // A scenario file of these steps, in the folder.
    static QString ecrisScenario(const QTemporaryDir &dossier, const QByteArray &etapes);
};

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
    QTest::newRow("jobs invalide") << QStringList{suiveur, suiveur, "--jobs", "0"} << "--jobs: 0";
    QTest::newRow("scenario absent") << QStringList{suiveur, "--scenario", "absent.yaml"} << "absent.yaml";
    QTest::newRow("trace impossible") << QStringList{suiveur, "--vcd", "/absent/s.vcd"} << "/absent/s.vcd";
    // Snapshots of a batch stay below the current folder.
    QTest::newRow("instantane absolu dans un lot")
        << QStringList{"--scenario", SCENARIOS "/instantane_absolu.yaml", suiveur, suiveur}
        << "instantane_absolu.yaml:5: snapshot /tmp/carte.png refuse dans un lot";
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

QString TestVelorinCli::ecrisScenario(const QTemporaryDir &dossier, const QByteArray &etapes)
{
    const QString scenario = dossier.filePath(QStringLiteral("essai.yaml"));
    QFile f(scenario);
    if (f.open(QIODevice::WriteOnly))
        f.write("name: essai\nversion: 1\ntimeout: 2s\nsteps:\n" + etapes);
    return scenario;
}

// Steps see every event at its instant: pulses shorter than the loop's stops, the state at
// the instant a wait held, a board switched off, controls the run follower scores.
void TestVelorinCli::etapesEvenements_data()
{
    QTest::addColumn<QByteArray>("etapes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("attendu");
    const QByteArray pret = "  - wait-serial: pret\n";
    const QByteArray eteinte = pret + "  - set-control: {part: power, value: off}\n";
    QTest::newRow("impulsions de 200 us") << pret + "  - write-serial: P\n  - wait-pin: {pin: IO2, value: 1, timeout: 100ms}\n"
                                          << QStringList() << 0 << "reussi (3 etapes)";
    QTest::newRow("etat a l'instant du texte")
        << pret + "  - write-serial: T\n  - wait-serial: T\n  - expect-pin: {pin: IO2, value: 0}\n"
                  "  - wait-pin: {pin: IO2, value: 1, timeout: 10ms}\n"
        << QStringList() << 0 << "reussi (5 etapes)";
    QTest::newRow("expect-pin carte eteinte") << eteinte + "  - expect-pin: {pin: IO2, value: 0}\n" << QStringList() << 1
                                              << "expect-pin (ligne 7) echouee: attendu IO2 a 0; vu carte eteinte";
    QTest::newRow("wait-pin carte eteinte") << eteinte + "  - wait-pin: {pin: IO2, value: 0, timeout: 10ms}\n"
                                            << QStringList() << 1 << "vu carte eteinte";
    QTest::newRow("expect-lcd carte eteinte") << eteinte + "  - expect-lcd: {line: 0, text: \"\"}\n" << QStringList() << 1
                                              << "vu carte eteinte";
    QTest::newRow("expect-backlight carte eteinte") << eteinte + "  - expect-backlight: {r: 255, g: 255, b: 255}\n"
                                                    << QStringList() << 1 << "vu carte eteinte";
    QTest::newRow("fin de course vue a l'instant")
        << QByteArray("  - set-control: {part: limit-switch, value: pressed}\n  - expect-robot: {finished: true}\n")
        << QStringList{"--robot", ZORVELLE_SUIVEUR} << 0 << "reussi (2 etapes)";
    QTest::newRow("reset maintenu puis relache")
        << pret + "  - set-control: {part: reset, value: pressed}\n  - delay: 50ms\n"
                  "  - expect-pin: {pin: IO2, value: 0}\n  - set-control: {part: reset, value: released}\n"
                  "  - wait-serial: {text: pret, timeout: 500ms}\n"
        << QStringList() << 0 << "reussi (6 etapes)";
    QTest::newRow("reset en impulsion") << pret + "  - set-control: {part: reset, value: pulse}\n"
                                                  "  - wait-serial: {text: pret, timeout: 500ms}\n"
                                        << QStringList() << 0 << "reussi (3 etapes)";
}

void TestVelorinCli::etapesEvenements()
{
    QFETCH(QByteArray, etapes);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, attendu);
    QTemporaryDir dossier;
    const Execution e = lance(QStringList{QStringLiteral(FIRMWARE_EVENEMENTS), "--scenario", ecrisScenario(dossier, etapes)}
                              + options);
    const QByteArray resume = e.sortie.sliced(e.sortie.lastIndexOf('\n', e.sortie.size() - 2) + 1);
    QVERIFY2(e.code == code, resume.constData());
    QVERIFY2(resume.contains(attendu.toUtf8()), resume.constData());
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

QTEST_GUILESS_MAIN(TestVelorinCli)
#include "tst_velorincli.moc"
