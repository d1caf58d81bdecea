// SPDX-License-Identifier: GPL-3.0-or-later
#include "retour.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestRetour : public QObject
{
    Q_OBJECT

private slots:
    void texte_data();
    void texte();
    void nom_data();
    void nom();
};

namespace {

QJsonObject json(const char *texte)
{
    return QJsonDocument::fromJson(texte).object();
}

} // namespace

void TestRetour::texte_data()
{
    QTest::addColumn<QJsonObject>("rapport");
    QTest::addColumn<QStringList>("presents");
    QTest::addColumn<QStringList>("absents");

    // A report of today's form: a crash during a wait, the panic in the serial tail.
    QTest::newRow("plantage")
        << json(R"j({"firmware": "eleves/eve/firmware.bin", "result": "error",
        "reason": "crashed", "simulated_s": 0.412, "scenario": "exercice 1",
        "message": "le firmware a plante a 0.412 s (voir la sortie serie) pendant l'etape wait-serial (ligne 7)",
        "failed_step": null, "score": null,
        "serial_tail": "plante bientot\r\n\r\nGuru Meditation Error: Core  0 panic'ed (LoadProhibited). Exception was unhandled.\r\nhost firmware stopped by signal 11 (Segmentation fault)\r\n\r\nRebooting...\r\nets Jun  8 2016\r\n"})j")
        << QStringList { QStringLiteral("Programme : eve (eleves/eve/firmware.bin)"),
                         QStringLiteral("Résultat : erreur"),
                         QStringLiteral("Plantage pendant l'étape wait-serial (ligne 7) à 0.412 s."),
                         QStringLiteral("Message de la carte :\nGuru Meditation Error: Core  0 panic'ed "
                                        "(LoadProhibited). "
                                        "Exception was unhandled.\nhost firmware stopped by signal 11 "
                                        "(Segmentation fault)\n") }
        << QStringList { QStringLiteral("Rebooting"), QStringLiteral("ets Jun"), QStringLiteral("Note :") };
    // Steps graded with points: the crash fails the running step, the others are not run.
    QTest::newRow("plantage note")
        << json(R"j({"firmware": "eleves/eve/firmware.bin", "result": "error",
        "reason": "crashed", "simulated_s": 2.5, "points": 2, "points_max": 5,
        "serial_tail": "Guru Meditation Error: Core  0 panic'ed (IntegerDivideByZero). Exception was unhandled.\n",
        "steps": [
          {"line": 5, "step": "wait-serial", "label": "Message d'accueil", "result": "reussi", "expected": "Bonjour", "seen": "Bonjour", "points": 2, "points_max": 2, "at_s": 0.1},
          {"line": 6, "step": "wait-lcd", "label": "Écran LCD ligne 1", "result": "echoue", "expected": "U = 1.65 V", "seen": "le firmware a plante", "points": 0, "points_max": 2, "at_s": 2.5},
          {"line": 9, "step": "expect-pin", "label": "", "result": "non execute", "expected": "IO2 a 1", "seen": "", "points": 0, "points_max": 1, "at_s": 2.5}]})j")
        << QStringList { QStringLiteral("Note : 2 / 5"),
                         QStringLiteral("- Message d'accueil : réussi — 2/2"),
                         QStringLiteral("- Écran LCD ligne 1 : « U = 1.65 V » attendu, vu « le firmware a "
                                        "plante » — 0/2"),
                         QStringLiteral("- expect-pin (ligne 9) : non exécutée — 0/1"),
                         QStringLiteral("Plantage pendant l'étape Écran LCD ligne 1 à 2.500 s."),
                         QStringLiteral("(IntegerDivideByZero)") }
        << QStringList {};
    // Graded runs go on after a failure: the crash is blamed on the failing step, not on the
    // first step that failed; a step ended by the crash says why.
    QTest::newRow("plantage apres un echec")
        << json(R"j({"firmware": "eleves/eve/firmware.bin", "result": "error", "reason": "crashed",
        "simulated_s": 0.1, "points": 1, "points_max": 3,
        "failed_step": {"line": 11, "step": "delay (ligne 11)", "expected": "", "seen": "le firmware a plante a 0.100 s"},
        "steps": [
          {"line": 8, "step": "expect-pin", "label": "LED", "result": "echoue", "expected": "IO2 a 1", "seen": "IO2 a 0", "points": 0, "points_max": 1, "at_s": 0.01},
          {"line": 11, "step": "delay", "label": "", "result": "echoue", "expected": "", "seen": "le firmware a plante a 0.100 s", "points": 0, "points_max": 1, "at_s": 0.1},
          {"line": 13, "step": "wait-serial", "label": "Réponse", "result": "non execute", "expected": "", "seen": "le firmware a plante a 0.100 s", "points": 0, "points_max": 1, "at_s": null}]})j")
        << QStringList { QStringLiteral("- LED : « IO2 a 1 » attendu, vu « IO2 a 0 » — 0/1"),
                         QStringLiteral(
                             "- delay (ligne 11) : échouée : le firmware a plante a 0.100 s — 0/1"),
                         QStringLiteral("- Réponse : non exécutée — 0/1"),
                         QStringLiteral("Plantage pendant l'étape delay (ligne 11) à 0.100 s.") }
        << QStringList { QStringLiteral("étape LED") };
    QTest::newRow("etape echouee sans points")
        << json(R"j({"firmware": "lea/.pio/build/esp32dev/firmware.bin",
        "result": "failed", "reason": "step_failed",
        "failed_step": {"line": 12, "step": "wait-lcd (ligne 12)", "expected": "U = 1.65 V", "seen": "U = 1.6 V"}})j")
        << QStringList { QStringLiteral("Programme : lea"), QStringLiteral("Résultat : échoué"),
                         QStringLiteral(
                             "- wait-lcd (ligne 12) : « U = 1.65 V » attendu, vu « U = 1.6 V »\n") }
        << QStringList { QStringLiteral("Plantage"), QStringLiteral(" — "), QStringLiteral("Robot") };
    QTest::newRow("robot et loop bloquee")
        << json(R"j({"firmware": "tom/firmware.bin", "result": "failed",
        "loop_not_called_s": 0.24,
        "score": {"distance_mm": 4321.4, "finish_after_jack_s": null, "max_deviation_mm": 31.25,
                  "rms_deviation_mm": 8.04, "off_line_s": 1.5, "markers_crossed": 1, "obstacles_touched": 2,
                  "battery_used_percent": 3.2}})j")
        << QStringList { QStringLiteral("Robot : 4321 mm parcourus le long de la ligne, pas arrivé"),
                         QStringLiteral("écart maximal au scotch 31.3 mm (moyen 8.0 mm), 1.50 s sans scotch"),
                         QStringLiteral(
                             "1 marqueur franchi, 2 obstacles touchés, 3.2 % de la batterie utilisés."),
                         QStringLiteral("loop() n'est plus rappelée depuis 0.24 s") }
        << QStringList { QStringLiteral("Plantage") };
    QTest::newRow("ne rend pas la main")
        << json(R"j({"firmware": "a/firmware.bin", "result": "error",
        "reason": "not_yielding", "message": "le firmware ne rend pas la main vers 1.000 s pendant l'etape delay (ligne 4)"})j")
        << QStringList { QStringLiteral("Le programme ne rend plus la main pendant l'étape delay (ligne 4)") }
        << QStringList { QStringLiteral("Plantage") };
    // Steps run later than their place because earlier waits failed, or after their anchor
    // because the step before ended after it: said beside the step, whether it passed or not.
    QTest::newRow("etapes en retard")
        << json(R"j({"firmware": "eleves/eve/firmware.bin", "result": "failed", "points": 1, "points_max": 4,
        "steps": [
          {"line": 5, "step": "wait-pin", "label": "Bouton piéton", "result": "echoue", "expected": "IO2 a 1 en 0.300 s", "seen": "IO2 toujours a 0", "points": 0, "points_max": 1, "started_s": 2.4, "at_s": 2.7},
          {"line": 7, "step": "expect-pin", "label": "Vert toujours allumé à 2,7 s", "result": "echoue", "expected": "IO4 a 1", "seen": "IO4 a 0", "points": 0, "points_max": 1, "started_s": 3.0, "at_s": 3.0, "planned_s": 2.7, "late_because": ["Bouton piéton"], "late_reason": "failed"},
          {"line": 9, "step": "wait-pin", "label": "Rouge", "result": "reussi", "expected": "IO5 a 1", "seen": "IO5 a 1", "points": 1, "points_max": 1, "started_s": 3.25, "at_s": 3.3, "planned_s": 2.95, "late_because": ["Bouton piéton", "Vert"], "late_reason": "failed"},
          {"line": 11, "step": "expect-lcd", "label": "", "result": "echoue", "expected": "A", "seen": "B", "points": 0, "points_max": 1, "started_s": 4.0, "at_s": 4.0, "planned_s": 3.5, "late_because": ["Rouge"], "late_reason": "ended_late"}]})j")
        << QStringList { QStringLiteral("- Bouton piéton : « IO2 a 1 en 0.300 s » attendu, vu « IO2 toujours a 0 » — 0/1"),
                         QStringLiteral("- Vert toujours allumé à 2,7 s : « IO4 a 1 » attendu, vu « IO4 a 0 » "
                                        "(vérifié à 3,0 s au lieu de 2,7 s : l'étape « Bouton piéton » a échoué avant) — 0/1"),
                         QStringLiteral("- Rouge : réussi (attente commencée à 3,25 s au lieu de 2,95 s : les étapes "
                                        "« Bouton piéton » et « Vert » ont échoué avant) — 1/1"),
                         QStringLiteral("(vérifié à 4,0 s au lieu de 3,5 s : l'étape « Rouge » s'est terminée après)") }
        << QStringList { QStringLiteral("au lieu de 2,4") };
}

void TestRetour::texte()
{
    QFETCH(QJsonObject, rapport);
    QFETCH(QStringList, presents);
    QFETCH(QStringList, absents);
    const QString t = RetourEleve::texte(rapport);
    for (const QString &p : presents)
        QVERIFY2(t.contains(p), qPrintable(QStringLiteral("« %1 » absent de :\n%2").arg(p, t)));
    for (const QString &a : absents)
        QVERIFY2(!t.contains(a), qPrintable(QStringLiteral("« %1 » présent dans :\n%2").arg(a, t)));
}

void TestRetour::nom_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("nom");
    QTest::newRow("dossier") << "eleves/lea/firmware.bin"
                             << "lea";
    QTest::newRow("build") << "eleves/lea/build/firmware.bin"
                           << "lea";
    QTest::newRow("platformio") << "/home/p/lea/.pio/build/esp32dev/firmware.factory.bin"
                                << "lea";
    QTest::newRow("seul") << "firmware.bin"
                          << "firmware";
}

void TestRetour::nom()
{
    QFETCH(QString, firmware);
    QFETCH(QString, nom);
    QCOMPARE(RetourEleve::nom(firmware), nom);
}

QTEST_GUILESS_MAIN(TestRetour)
#include "tst_retour.moc"
