// SPDX-License-Identifier: GPL-3.0-or-later
// What the ESP32 Arduino core's examples and validation tests check, in sketches of our own
// (sketches/, each naming the upstream file it follows), run headless as the IDE examples
// are: the board's output, line by line. Unity sketches print on the console (printf), which
// is UART0 on the board: their lines are looked for in UART0 and, until the console reaches
// UART0 here, in the firmware's own output.

#include "lanceurcroquis.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

enum Canal { Uart0, Uart0EtConsole };

struct Ligne
{
    QString croquis;      // folder under sketches/
    QString duree;        // board time
    QStringList motifs;   // lines expected, in order (regular expressions)
    Canal canal = Uart0;
    QStringList options;  // --core 2, --scenario FILE...
    QString issueManque;  // missing behaviour that changes the exit code today
    QString sortieManque; // missing behaviour that changes the output today
    QStringList absents;  // lines that must not appear
};

Ligne c(const char *croquis, const char *duree, const QStringList &motifs, Canal canal = Uart0,
        const QStringList &options = {}, const QString &issueManque = {}, const QString &sortieManque = {},
        const QStringList &absents = {})
{
    return Ligne { QString::fromUtf8(croquis), QString::fromUtf8(duree), motifs, canal, options, issueManque,
                   sortieManque, absents };
}

const QString kPointeurs = QStringLiteral("pointeurs de 8 octets : (int)pvParameters ne compile pas");

QStringList motifs(std::initializer_list<const char *> l)
{
    QStringList r;
    for (const char *m : l)
        r << QString::fromUtf8(m);
    return r;
}

QStringList scenario(const char *fichier)
{
    return { QStringLiteral("--scenario"), QStringLiteral(SCENARIOS "/") + QString::fromUtf8(fichier) };
}

const QList<Ligne> &table()
{
    static const QList<Ligne> lignes {
        c("bonjour", "1s", motifs({ "^Bonjour Velorin !$" })),
        c("unite_format", "1s",
          motifs({ ":\\d+:test_addition:PASS$", ":\\d+:test_echec_volontaire:FAIL: Expected 3 Was 4$",
                   ":\\d+:test_ignore:IGNORE: pas sur cette carte$",
                   ":\\d+:test_montages:INFO: setUp et tearDown autour de chaque test$", ":\\d+:test_montages:PASS$",
                   "^-----------------------$", "^4 Tests 1 Failures 1 Ignored $", "^FAIL$" }),
          Uart0EtConsole, {}, {}, {}, motifs({ "jamais atteint" })),
        c("minuterie", "10s",
          motifs({ ":test_lecture:PASS$", ":test_interruption:PASS$", ":test_frequence:PASS$", "^3 Tests 0 Failures",
                   "^OK$" }),
          Uart0EtConsole),
        c("minuterie_repetee", "3500ms",
          motifs({ "^alarme 1 a 1000 ms$", "^alarme 2 a 2000 ms$", "^alarme 3 a 3000 ms$" }), Uart0,
          { QStringLiteral("--core"), QStringLiteral("2") }, {}, {}, motifs({ "minuterie arretee" })),
        c("preferences_compteur", "3s",
          motifs({ "^demarrage 0 : char A, short 0, long64 0, float 0\\.00, bool faux, str str0, struct \\{1,100\\}$",
                   "^types conformes$",
                   "^demarrage 1 : char B, short -1, long64 10000000000, float 1\\.10, bool vrai, str str1, "
                   "struct \\{2,110\\}$",
                   "^demarrage 2 : char C, short -2, long64 20000000000, float 2\\.20, bool faux, str str2, "
                   "struct \\{3,120\\}$",
                   "^types conformes$" })),
        c("eeprom_unite", "1s", motifs({ ":test_commit:PASS$", "^8 Tests 0 Failures 0 Ignored $", "^OK$" }),
          Uart0EtConsole),
        c("eeprom_octets", "1s", motifs({ "^2 Tests 0 Failures 0 Ignored $", "^OK$" }), Uart0EtConsole, {},
          QStringLiteral("EEPROM.readBytes/writeBytes et isDirty() absents"),
          QStringLiteral("EEPROM.readBytes/writeBytes et isDirty() absents")),
        c("eeprom_classe", "1s", motifs({ "^nom: Ada Lovelace$", "^taille: 1\\.65$" }), Uart0, {},
          QStringLiteral("EEPROMClass(nom) absent : une seule zone EEPROM"),
          QStringLiteral("EEPROMClass(nom) absent : une seule zone EEPROM")),
        c("taches", "5s", motifs({ ":test_suppression:PASS$", "^7 Tests 0 Failures 0 Ignored $", "^OK$" }),
          Uart0EtConsole),
        c("marge_pile", "1s", motifs({ ":test_marge_pile:PASS$", "^OK$" }), Uart0EtConsole, {}, {},
          QStringLiteral("StackType_t de 4 octets (1 sur la carte) ; marge de pile : la moitié de la pile demandée")),
        c("deux_coeurs", "5s", motifs({ ":test_epinglage:PASS$", ":test_section_critique:PASS$", "^OK$" }),
          Uart0EtConsole),
        c("semaphore_taches", "2500ms",
          motifs({ "^colis livre par le camion [0-2]$", "^colis recu par l'employe [01]$",
                   "^colis livre par le camion [0-2]$", "^colis recu par l'employe [01]$" }),
          Uart0, {}, kPointeurs, kPointeurs),
        c("interruption_gpio", "3s",
          motifs({ "^pret$", "^BP1 appuye 1 fois$", "^BP2 appuye 1 fois$", "^BP1 appuye 2 fois$", "^BP1 detache$" }),
          Uart0, scenario("boutons.yaml"), {}, {}, motifs({ "BP1 appuye 3 fois" })),
        c("interruption_fonctionnelle", "3s", motifs({ "^pret$", "^BP1 appuye 1 fois$" }), Uart0,
          scenario("bouton_fonctionnel.yaml")),
        c("sommeil_profond", "3s",
          motifs({ "^demarrage 1$", "^reveil sans minuterie$", "^demarrage 2$", "^reveil par la minuterie$",
                   "^demarrage 3$", "^reveil par la minuterie$" }),
          Uart0),
        c("io0_tirage", "500ms", motifs({ "^IO0 en entree : 1$", "^IO0 avec tirage : 1$" }), Uart0),
        c("ledc", "3s", motifs({ "^attache 1, frequence 0 Hz$", "^rapport apres fondu 4096$", "^rapport 1024, frequence 5000 Hz$" }),
          Uart0, scenario("ledc.yaml")),
        c("wire_scan", "1s", motifs({ "^peripherique I2C en 0x3E$", "^peripherique I2C en 0x62$", "^2 peripheriques$" })),
        c("console_uart0", "1s", motifs({ "^console avant begin$", "^serie apres begin$", "^console apres begin$" }),
          Uart0, {}, {}, {}, motifs({ "perdu avant begin" })),
        c("ticker", "2s", motifs({ "^battements 10, coup unique oui$" }), Uart0),
    };
    return lignes;
}

} // namespace

class TestNoyauEsp32 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void croquis_data();
    void croquis();
    void cleanupTestCase();

private:
    QHash<QString, Issue> issues;
    QStringList bilan;
};

void TestNoyauEsp32::initTestCase()
{
    LanceurCroquis lanceur(QStringLiteral(CACHE_CROQUIS));
    QStringList dossiers2;
    QStringList dossiers3;
    QList<Course> courses;
    for (const Ligne &l : table()) {
        const QString dossier = QStringLiteral(SKETCHES "/") + l.croquis;
        (l.options.contains(QStringLiteral("--core")) ? dossiers2 : dossiers3) << dossier;
        courses << Course { l.croquis, dossier, l.duree, l.options };
    }
    QElapsedTimer chrono;
    chrono.start();
    lanceur.compile(dossiers3, 2);
    if (!dossiers2.isEmpty())
        lanceur.compile(QStringList { QStringLiteral("--core"), QStringLiteral("2") } + dossiers2, 2);
    const qint64 compilationMs = chrono.restart();
    issues = lanceur.execute(courses, 2);
    qInfo("compilation %.1f s, executions %.1f s (murales)", compilationMs / 1000.0, chrono.elapsed() / 1000.0);
}

void TestNoyauEsp32::croquis_data()
{
    QTest::addColumn<int>("rang");
    for (int i = 0; i < table().size(); ++i)
        QTest::newRow(qPrintable(table().at(i).croquis)) << i;
}

void TestNoyauEsp32::croquis()
{
    QFETCH(int, rang);
    const Ligne &l = table().at(rang);
    const Issue r = issues.value(l.croquis);
    const QByteArray sortie = l.canal == Uart0 ? r.serie : r.serie + '\n' + r.console;
    QString manque;
    bool conforme = LanceurCroquis::lignesDansLOrdre(sortie, l.motifs, &manque);
    for (const QString &absent : l.absents) {
        if (conforme && LanceurCroquis::lignesDansLOrdre(sortie, { absent }, nullptr)) {
            conforme = false;
            manque = QStringLiteral("ligne en trop : ") + absent;
        }
    }
    bilan << QStringLiteral("| %1 | %2 | %3 | %4 |")
                 .arg(l.croquis)
                 .arg(r.code)
                 .arg(conforme ? QStringLiteral("oui") : QStringLiteral("non"),
                      !l.issueManque.isEmpty() ? l.issueManque : l.sortieManque);
    const QByteArray detail = "code " + QByteArray::number(r.code) + "\n" + r.messages + "\nsortie: "
        + LanceurCroquis::fin(sortie, 1500);
    if (!l.issueManque.isEmpty())
        QEXPECT_FAIL("", qPrintable(l.issueManque), Continue);
    QVERIFY2(r.code == 0, detail.constData());
    if (!l.sortieManque.isEmpty())
        QEXPECT_FAIL("", qPrintable(l.sortieManque), Continue);
    QVERIFY2(conforme, qPrintable(QStringLiteral("%1\n%2").arg(manque, QString::fromUtf8(detail))));
}

void TestNoyauEsp32::cleanupTestCase()
{
    QFile f(QStringLiteral(CACHE_CROQUIS "/../noyau_esp32.md"));
    if (f.open(QIODevice::WriteOnly))
        f.write(("| croquis | code | sortie conforme | manque aujourd'hui |\n|---|---|---|---|\n" + bilan.join('\n') + '\n')
                    .toUtf8());
}

QTEST_GUILESS_MAIN(TestNoyauEsp32)
#include "tst_noyauesp32.moc"
