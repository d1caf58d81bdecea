// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenario.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = ScenarioStep::Kind;
using Control = ScenarioStep::Control;

namespace {

const QByteArray complet = R"(name: suiveur, premiere ligne
version: 1
robot: ../suiveur.zvl
track: piste.pis
place: -4120, 4200, 0
timeout: 2min
steps:
  - delay: 500ms
  - wait-serial: "Pret"
  - wait-serial: {text: "Obstacle !", timeout: 150s}
  - write-serial: "go\n"
  - write-serial: [0x41, 10, 255]
  - set-control: {part: bp1, value: 1}
  - set-control: {part: power, value: off}
  - set-control: {part: pot, value: 1650}
  - set-control: {part: jack, value: pulled}
  - set-control: {part: limit-switch, value: pressed}
  - set-control: {part: reset}
  - expect-pin: {pin: IO4, value: 1}
  - wait-pin:
      pin: IO2
      value: 0
      timeout: 1.5s
  - expect-ledc: {pin: IO26, duty: 50, freq: 20000, tolerance: 2}
  - expect-lcd: {line: 1, text: "Pot: 1650 mV"}
  - wait-lcd: {line: 0, text: "BP3", timeout: 2s}
  - expect-backlight: {r: 255, g: 0, b: 128}
  - expect-robot: {finished: true, max-deviation: 15, distance: 7000, time: 120s, off-line-time: 250ms}
  - snapshot: fin.png
)";

} // namespace

class TstScenario : public QObject
{
    Q_OBJECT

private slots:
    void everyStep();
    void durations_data();
    void durations();
    void refused_data();
    void refused();
    void loadFromFile();
    void snapshots_data();
    void snapshots();
    void grading_data();
    void grading();
};

void TstScenario::everyStep()
{
    Scenario sc;
    QString erreur;
    QVERIFY2(Scenario::parse(complet, QStringLiteral("/eleves/exo/exo.yaml"), &sc, &erreur), qPrintable(erreur));
    QCOMPARE(sc.name, QStringLiteral("suiveur, premiere ligne"));
    QCOMPARE(sc.version, 1);
    QCOMPARE(sc.robot, QStringLiteral("/eleves/suiveur.zvl"));
    QCOMPARE(sc.track, QStringLiteral("/eleves/exo/piste.pis"));
    QVERIFY(sc.hasPlace);
    QCOMPARE(sc.placeX, -4120.0);
    QCOMPARE(sc.placeY, 4200.0);
    QCOMPARE(sc.placeDeg, 0.0);
    QCOMPARE(sc.timeoutNs, qint64(120) * 1000000000);
    QCOMPARE(sc.steps.size(), 19);

    const QList<Kind> kinds = {Kind::Delay, Kind::WaitSerial, Kind::WaitSerial, Kind::WriteSerial,
                               Kind::WriteSerial, Kind::SetControl, Kind::SetControl, Kind::SetControl,
                               Kind::SetControl, Kind::SetControl, Kind::SetControl, Kind::ExpectPin,
                               Kind::WaitPin, Kind::ExpectLedc, Kind::ExpectLcd, Kind::WaitLcd,
                               Kind::ExpectBacklight, Kind::ExpectRobot, Kind::Snapshot};
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(sc.steps[i].kind, kinds[i]);
    // Lines follow the file, a step written over several lines counts from its first.
    QCOMPARE(sc.steps[0].line, 8);
    QCOMPARE(sc.steps[12].line, 20);
    QCOMPARE(sc.steps[13].line, 24);
    QCOMPARE(sc.steps[13].kindName(), QStringLiteral("expect-ledc"));

    QCOMPARE(sc.steps[0].durationNs, qint64(500000000));
    QCOMPARE(sc.steps[1].text, QStringLiteral("Pret"));
    QCOMPARE(sc.steps[1].timeoutNs, qint64(-1));
    QCOMPARE(sc.steps[2].text, QStringLiteral("Obstacle !"));
    QCOMPARE(sc.steps[2].timeoutNs, qint64(150) * 1000000000);
    QCOMPARE(sc.steps[3].bytes, QByteArray("go\n"));
    QCOMPARE(sc.steps[4].bytes, QByteArray("A\n\xff"));
    QCOMPARE(sc.steps[5].control, Control::Bp1);
    QCOMPARE(sc.steps[5].value, 1);
    QCOMPARE(sc.steps[6].control, Control::Power);
    QCOMPARE(sc.steps[6].value, 0);
    QCOMPARE(sc.steps[7].value, 1650);
    QCOMPARE(sc.steps[8].control, Control::Jack);
    QCOMPARE(sc.steps[8].value, 0);
    QCOMPARE(sc.steps[9].control, Control::LimitSwitch);
    QCOMPARE(sc.steps[9].value, 1);
    QCOMPARE(sc.steps[10].control, Control::Reset);
    QCOMPARE(sc.steps[11].gpio, 4);
    QCOMPARE(sc.steps[11].level, 1);
    QCOMPARE(sc.steps[12].gpio, 2);
    QCOMPARE(sc.steps[12].level, 0);
    QCOMPARE(sc.steps[12].timeoutNs, qint64(1500000000));
    QCOMPARE(sc.steps[13].gpio, 26);
    QCOMPARE(sc.steps[13].dutyPercent, 50.0);
    QCOMPARE(sc.steps[13].frequencyHz, 20000.0);
    QCOMPARE(sc.steps[13].tolerancePercent, 2.0);
    QCOMPARE(sc.steps[14].lcdLine, 1);
    QCOMPARE(sc.steps[14].text, QStringLiteral("Pot: 1650 mV"));
    QCOMPARE(sc.steps[15].timeoutNs, qint64(2000000000));
    QCOMPARE(sc.steps[16].red, 255);
    QCOMPARE(sc.steps[16].blue, 128);
    const ScenarioStep &r = sc.steps[17];
    QVERIFY(r.checkFinished && r.finished);
    QCOMPARE(r.maxDeviationMm, 15.0);
    QCOMPARE(r.minDistanceMm, 7000.0);
    QCOMPARE(r.maxTimeNs, qint64(120) * 1000000000);
    QCOMPARE(r.maxOffLineNs, qint64(250000000));
    QCOMPARE(sc.steps[18].file, QStringLiteral("fin.png"));
}

void TstScenario::durations_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<qint64>("ns");
    QTest::newRow("ms") << "500ms" << qint64(500000000);
    QTest::newRow("decimal s") << "1.5s" << qint64(1500000000);
    QTest::newRow("min") << "2min" << qint64(120000000000);
    QTest::newRow("zero") << "0ms" << qint64(0);
    QTest::newRow("no unit") << "500" << qint64(-1);
    QTest::newRow("other unit") << "5sec" << qint64(-1);
    QTest::newRow("negative") << "-1s" << qint64(-1);
    QTest::newRow("exponent") << "1e3s" << qint64(-1);
    QTest::newRow("overflow") << "99999999999min" << qint64(-1);
    QTest::newRow("space before the unit") << "1.5 s" << qint64(1500000000);
    QTest::newRow("up to 10^18 ns") << "1000000000s" << qint64(1000000000000000000);
    QTest::newRow("beyond 10^18 ns") << "1000000001s" << qint64(-1);
}

void TstScenario::durations()
{
    QFETCH(QString, texte);
    QTEST(parseDuration(texte), "ns");
}

void TstScenario::refused_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("mot");

    const QByteArray tete = "name: essai\nversion: 1\nsteps:\n";
    QTest::newRow("typo in a top key") << QByteArray("name: essai\nversion: 1\ntiemout: 5s\nsteps: []\n") << 3
                                       << "cle inconnue \"tiemout\"";
    QTest::newRow("unknown step") << tete + "  - delay: 1s\n  - wait-serail: Bonjour\n" << 5 << "\"wait-serail\"";
    QTest::newRow("typo in a step key") << tete + "  - wait-serial: {text: a, tiemout: 2s}\n" << 4
                                        << "cle inconnue \"tiemout\" dans wait-serial";
    QTest::newRow("key at the wrong indent") << tete + "  - wait-pin: {pin: IO4, value: 1}\n    timeout: 2s\n"
                                             << 5 << "\"timeout\"";
    QTest::newRow("duplicate key") << tete + "  - expect-pin: {pin: IO4, value: 1, pin: IO2}\n" << 4
                                   << "\"pin\" en double";
    QTest::newRow("missing key") << tete + "  - expect-pin: {pin: IO4}\n" << 4 << "\"value\" manquante";
    QTest::newRow("no such pin") << tete + "  - expect-pin: {pin: IO24, value: 1}\n" << 4 << "\"pin\": IO24";
    QTest::newRow("pin level 2") << tete + "  - expect-pin: {pin: IO4, value: 2}\n" << 4 << "\"value\": 2";
    QTest::newRow("delay without unit") << tete + "  - delay: 500\n" << 4 << "\"delay\": 500";
    QTest::newRow("byte too large") << tete + "  - write-serial: [65,\n      256]\n" << 5 << "256";
    QTest::newRow("unknown part") << tete + "  - set-control: {part: bp4, value: 1}\n" << 4 << "bp4";
    QTest::newRow("power maybe") << tete + "  - set-control: {part: power, value: maybe}\n" << 4 << "maybe";
    QTest::newRow("pot out of range") << tete + "  - set-control: {part: pot, value: 5000}\n" << 4 << "5000";
    QTest::newRow("robot without condition") << tete + "  - expect-robot: {}\n" << 4 << "sans condition";
    QTest::newRow("ledc without value") << tete + "  - expect-ledc: {pin: IO26}\n" << 4 << "sans duty";
    QTest::newRow("lcd text too long") << tete + "  - expect-lcd: {line: 0, text: \"12345678901234567\"}\n" << 4
                                       << "16 caracteres";
    QTest::newRow("lcd line 2") << tete + "  - wait-lcd: {line: 2, text: a}\n" << 4 << "\"line\": 2";
    QTest::newRow("snapshot not png") << tete + "  - snapshot: fin.jpg\n" << 4 << "fin.jpg";
    QTest::newRow("snapshot reference not png") << tete + "  - snapshot: {file: a.png, compare-with: a.bmp}\n" << 4
                                                << "a.bmp";
    QTest::newRow("snapshot tolerance alone") << tete + "  - snapshot: {file: a.png,\n      tolerance: 2}\n" << 5
                                              << "\"tolerance\" sans \"compare-with\"";
    QTest::newRow("snapshot tolerance 150") << tete + "  - snapshot: {file: a.png, compare-with: r.png, tolerance: 150}\n"
                                            << 4 << "150";
    QTest::newRow("snapshot part") << tete + "  - snapshot: {file: a.png, part: robot}\n" << 4 << "lcd, board ou track";
    QTest::newRow("version 2") << QByteArray("name: a\nversion: 2\nsteps: []\n") << 2 << "\"version\": 2";
    QTest::newRow("no steps") << QByteArray("name: a\nversion: 1\n") << 1 << "\"steps\" manquante";
    QTest::newRow("steps not a list") << QByteArray("name: a\nversion: 1\nsteps: oui\n") << 3 << "\"steps\"";
    QTest::newRow("bad place") << QByteArray("name: a\nversion: 1\nplace: 1,2\nsteps: []\n") << 3 << "\"place\"";
    QTest::newRow("not YAML") << QByteArray("name: a\nversion: 1\nsteps: [\n  - delay: 1s\n") << 4
                              << "YAML invalide";
    QTest::newRow("empty file") << QByteArray() << 1 << "vide";
    QTest::newRow("a list at the top") << QByteArray("- delay: 1s\n") << 1 << "table de cles";
    QTest::newRow("negative points") << tete + "  - delay: 1s\n    points: -1\n" << 5 << "\"points\": -1";
    QTest::newRow("points as text") << tete + "  - delay: 1s\n    points: deux\n" << 5 << "\"points\": deux";
    QTest::newRow("empty label") << tete + "  - delay: 1s\n    label: \"\"\n" << 5 << "\"label\"";
    QTest::newRow("points without a step") << tete + "  - points: 2\n    label: a\n" << 4 << "sans etape";
    QTest::newRow("two steps in one item") << tete + "  - delay: 1s\n    points: 1\n    wait-serial: a\n"
                                           << 6 << "une seule etape";
    QTest::newRow("other mode") << QByteArray("name: a\nversion: 1\nmode: examen\nsteps: []\n") << 3
                                << "\"mode\": examen";
    QTest::newRow("at without unit") << tete + "  - delay: 1s\n    at: 3\n" << 5 << "\"at\": 3";
    QTest::newRow("at going back") << tete + "  - delay: 1s\n    at: 3s\n  - expect-pin: {pin: IO2, value: 1}\n"
                                              "    at: 2.7s\n"
                                   << 6 << "at: 2.700 s avant l'instant d'une etape precedente (3.000 s)";
}

void TstScenario::refused()
{
    QFETCH(QByteArray, yaml);
    QFETCH(int, line);
    QFETCH(QString, mot);
    Scenario sc;
    sc.name = QStringLiteral("intact");
    QString erreur;
    QVERIFY(!Scenario::parse(yaml, QStringLiteral("exo.yaml"), &sc, &erreur));
    QCOMPARE(sc.name, QStringLiteral("intact"));
    QVERIFY2(erreur.startsWith(QStringLiteral("exo.yaml:%1: ").arg(line)), qPrintable(erreur));
    QVERIFY2(erreur.contains(mot), qPrintable(erreur));
    QVERIFY(!erreur.contains(QLatin1Char('\n')));
}

void TstScenario::loadFromFile()
{
    QTemporaryDir dir;
    const QString nom = dir.filePath(QStringLiteral("exo.yaml"));
    QString erreur;
    Scenario sc;
    QVERIFY(!Scenario::load(nom, &sc, &erreur));
    QVERIFY2(erreur.startsWith(nom + QLatin1Char(':')), qPrintable(erreur));
    QFile f(nom);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("name: a\nversion: 1\nrobot: r.zvl\nsteps:\n  - delay: 1s\n");
    f.close();
    QVERIFY2(Scenario::load(nom, &sc, &erreur), qPrintable(erreur));
    QCOMPARE(sc.fileName, nom);
    QCOMPARE(sc.robot, QDir(dir.path()).filePath(QStringLiteral("r.zvl")));
    QVERIFY(sc.track.isEmpty());
    QVERIFY(!sc.hasPlace);
    QCOMPARE(sc.timeoutNs, qint64(-1));
}

void TstScenario::snapshots_data()
{
    QTest::addColumn<QByteArray>("etape");
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("partie");
    QTest::newRow("file only") << QByteArray("snapshot: fin.png") << "fin.png" << "" << 0.0 << int(ScenarioStep::Part::All);
    QTest::newRow("compared") << QByteArray("snapshot: {file: out/lcd.png, compare-with: ref/lcd.png, tolerance: 0.5, part: LCD}")
                              << "out/lcd.png" << "/eleves/exo/ref/lcd.png" << 0.5 << int(ScenarioStep::Part::Lcd);
    QTest::newRow("exact") << QByteArray("snapshot: {file: a.png, compare-with: ../a.png}") << "a.png" << "/eleves/a.png"
                           << 0.0 << int(ScenarioStep::Part::All);
    QTest::newRow("board") << QByteArray("snapshot: {file: a.png, part: board}") << "a.png" << "" << 0.0
                           << int(ScenarioStep::Part::Board);
    QTest::newRow("track") << QByteArray("snapshot: {part: track, file: a.png}") << "a.png" << "" << 0.0
                           << int(ScenarioStep::Part::Track);
}

void TstScenario::snapshots()
{
    QFETCH(QByteArray, etape);
    Scenario sc;
    QString erreur;
    QVERIFY2(Scenario::parse("name: a\nversion: 1\nsteps:\n  - " + etape + "\n", QStringLiteral("/eleves/exo/exo.yaml"), &sc,
                             &erreur),
             qPrintable(erreur));
    QCOMPARE(sc.steps.size(), 1);
    QCOMPARE(sc.steps[0].kind, Kind::Snapshot);
    QTEST(sc.steps[0].file, "fichier");
    QTEST(sc.steps[0].compareWith, "reference");
    QTEST(sc.steps[0].differingPercent, "tolerance");
    QTEST(int(sc.steps[0].part), "partie");
}

// Points, labels and anchors (at) sit beside their step, in any order; mode: note grades every step.
void TstScenario::grading_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<bool>("note");
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<qint64>>("instants");
    QTest::newRow("none") << QByteArray("steps:\n  - delay: 1s\n") << false << QList<double> { -1 }
                          << QStringList { "" } << QList<qint64> { -1 };
    QTest::newRow("graded") << QByteArray(
        "mode: note\nsteps:\n  - wait-serial: Bonjour\n    label: \"Écran : « U »\"\n"
        "    points: 2\n  - points: 0.5\n    expect-pin: {pin: IO2, value: 1}\n"
        "  - delay: 1s\n    at: 1.5s\n  - write-serial: a\n    points: 0\n    at: 1.5s\n")
                            << true << QList<double> { 2, 0.5, -1, 0 }
                            << QStringList { QStringLiteral("Écran : « U »"), "", "", "" }
                            << QList<qint64> { -1, -1, 1'500'000'000, 1'500'000'000 };
}

void TstScenario::grading()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QList<double>, points);
    QFETCH(QStringList, labels);
    QFETCH(QList<qint64>, instants);
    Scenario sc;
    QString erreur;
    QVERIFY2(Scenario::parse("name: a\nversion: 1\n" + yaml, QStringLiteral("exo.yaml"), &sc, &erreur),
             qPrintable(erreur));
    QTEST(sc.modeNote, "note");
    QCOMPARE(sc.steps.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        QCOMPARE(sc.steps[i].points, points[i]);
        QCOMPARE(sc.steps[i].label, labels[i]);
        QCOMPARE(sc.steps[i].atNs, instants[i]);
    }
    QCOMPARE(sc.hasPoints(), points.first() >= 0);
    if (sc.steps.size() > 1) {
        QCOMPARE(sc.steps[1].kind, Kind::ExpectPin);
        QCOMPARE(sc.steps[1].line, 8); // the item's first line, whichever key comes first
    }
}

QTEST_MAIN(TstScenario)
#include "tst_scenario.moc"
