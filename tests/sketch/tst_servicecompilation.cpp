// SPDX-License-Identifier: GPL-3.0-or-later
#include "croquis.h"
#include "servicecompilation.h"
#include "suivicroquis.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kBlink = "const int LED = 2;\n"
                           "void setup() { pinMode(LED, OUTPUT); }\n"
                           "void loop() { bascule(); delay(100); }\n"
                           "void bascule() { digitalWrite(LED, !digitalRead(LED)); }\n";

void ecris(const QString &chemin, const QByteArray &texte)
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texte);
}

} // namespace

// Builds real sketches with the host core of this build, in the box.
class TestServiceCompilation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void croquisReconnus_data();
    void croquisReconnus();
    void fichiers_data();
    void fichiers();
    void liensSymboliques_data();
    void liensSymboliques();
    void cache_data();
    void cache();
    void sortieAilleurs();
    void echecEnCache();
    void sourcesCEtSousDossiers();
    void suiviForceEtSousDossier();
    void erreurSurLaLigneDuFichierIno();
    void annulation();
    void plusieurs();

private:
    QString nouveauCroquis(const QString &nom, const QByteArray &texte);
    QString croquisComplet(const QString &nom);
    QTemporaryDir m_cache;
    QTemporaryDir m_travail;
};

void TestServiceCompilation::initTestCase()
{
    QVERIFY(m_cache.isValid() && m_travail.isValid());
    qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
}

QString TestServiceCompilation::nouveauCroquis(const QString &nom, const QByteArray &texte)
{
    const QString dossier = m_travail.filePath(nom);
    QDir().mkpath(dossier);
    ecris(dossier + QLatin1Char('/') + nom + QStringLiteral(".ino"), texte);
    return dossier;
}

void TestServiceCompilation::croquisReconnus_data()
{
    QTest::addColumn<QString>("chemin"); // relative to the work folder
    QTest::addColumn<QString>("dossier"); // empty: not a sketch

    QTest::newRow("dossier") << QStringLiteral("a") << QStringLiteral("a");
    QTest::newRow(".ino") << QStringLiteral("a/a.ino") << QStringLiteral("a");
    QTest::newRow("platformio.ini") << QStringLiteral("pio/platformio.ini") << QStringLiteral("pio");
    QTest::newRow("projet PlatformIO") << QStringLiteral("pio") << QStringLiteral("pio");
    QTest::newRow("firmware") << QStringLiteral("a/firmware.bin") << QString();
    QTest::newRow("dossier sans croquis") << QStringLiteral("vide") << QString();
    QTest::newRow("absent") << QStringLiteral("absent.ino") << QString();
}

void TestServiceCompilation::croquisReconnus()
{
    QFETCH(QString, chemin);
    QFETCH(QString, dossier);
    QTemporaryDir d;
    for (const char *f : { "a/a.ino", "a/firmware.bin", "pio/platformio.ini", "pio/src/main.cpp" }) {
        const QString p = d.filePath(QString::fromLatin1(f));
        QDir().mkpath(QFileInfo(p).path());
        ecris(p, "x");
    }
    QDir().mkpath(d.filePath(QStringLiteral("vide")));
    QCOMPARE(croquis::dossier(d.filePath(chemin)), dossier.isEmpty() ? QString() : d.filePath(dossier));
    if (dossier == QLatin1String("pio"))
        QCOMPARE(croquis::fichiers(d.filePath(dossier)),
                 QStringList({ d.filePath(QStringLiteral("pio/platformio.ini")),
                               d.filePath(QStringLiteral("pio/src/main.cpp")) }));
}

// The one list of a sketch's files: what the cache and the save watcher follow, what is compiled.
void TestServiceCompilation::fichiers_data()
{
    QTest::addColumn<QStringList>("crees"); // relative to a temporary folder
    QTest::addColumn<QString>("croquis");
    QTest::addColumn<QStringList>("fichiers"); // relative to the sketch
    QTest::addColumn<QStringList>("inos");
    QTest::addColumn<QStringList>("sources");

    QTest::newRow("Arduino")
        << QStringList { "a/b.ino",         "a/a.ino",      "a/calc.c",   "a/outil.cpp", "a/src/x/y.cpp",
                         "a/reglages/valeur.h", "a/extras/ex.cpp", "a/.git/h.h", "a/notes.txt",
                         "a/build/firmware.bin" }
        << "a"
        << QStringList { "a.ino", "b.ino", "calc.c", "extras/ex.cpp", "outil.cpp", "reglages/valeur.h",
                         "src/x/y.cpp" }
        << QStringList { "a.ino", "b.ino" } << QStringList { "calc.c", "outil.cpp", "src/x/y.cpp" };
    QTest::newRow("PlatformIO")
        << QStringList { "p/platformio.ini", "p/src/main.cpp", "p/src/p.ino", "p/src/lib/m.c",
                         "p/include/cfg.h", "p/haut.cpp" }
        << "p"
        << QStringList { "haut.cpp", "include/cfg.h", "platformio.ini", "src/lib/m.c", "src/main.cpp", "src/p.ino" }
        << QStringList { "src/p.ino" } << QStringList { "src/lib/m.c", "src/main.cpp" };
}

void TestServiceCompilation::fichiers()
{
    QFETCH(QStringList, crees);
    QFETCH(QString, croquis);
    QFETCH(QStringList, fichiers);
    QFETCH(QStringList, inos);
    QFETCH(QStringList, sources);
    QTemporaryDir d;
    for (const QString &f : crees)
        ecris(d.filePath(f), "x");
    const QString dossier = d.filePath(croquis);
    const auto absolus = [&](QStringList l) {
        for (QString &f : l)
            f = dossier + QLatin1Char('/') + f;
        return l;
    };
    QCOMPARE(croquis::fichiers(dossier), absolus(fichiers));
    const croquis::Disposition disposition = croquis::disposition(dossier);
    QCOMPARE(disposition.inos, absolus(inos));
    QCOMPARE(disposition.sources, absolus(sources));
}

void TestServiceCompilation::liensSymboliques_data()
{
    QTest::addColumn<QString>("lien");
    QTest::addColumn<QString>("cible"); // relative to the sketch
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("vers un fichier du croquis") << "notes.h" << "reglages/valeur.h" << QString();
    QTest::newRow("vers un fichier hors du croquis")
        << "notes.h" << "../secret.h" << "notes.h est un lien symbolique vers un fichier hors du croquis : refusé";
    QTest::newRow("vers un dossier hors du croquis")
        << "src/lib" << ".." << "src/lib est un lien symbolique vers un dossier hors du croquis : refusé";
    QTest::newRow("cassé") << "perdu.h" << "absent.h"
                           << "perdu.h est un lien symbolique vers un fichier hors du croquis : refusé";
}

void TestServiceCompilation::liensSymboliques()
{
    QFETCH(QString, lien);
    QFETCH(QString, cible);
    QFETCH(QString, message);
    QTemporaryDir d;
    const QString dossier = d.filePath(QStringLiteral("l"));
    ecris(dossier + QStringLiteral("/l.ino"), kBlink);
    ecris(dossier + QStringLiteral("/reglages/valeur.h"), "#define VALEUR 1\n");
    ecris(d.filePath(QStringLiteral("secret.h")), "SECRET");
    QDir().mkpath(QFileInfo(dossier + QLatin1Char('/') + lien).absolutePath());
    QVERIFY(QFile::link(cible.startsWith(QLatin1String("..")) ? cible : QDir(dossier).absoluteFilePath(cible),
                        dossier + QLatin1Char('/') + lien));
    QCOMPARE(croquis::verifieFichiers(dossier), message);
    if (message.isEmpty())
        return;
    const ResultatCompilation r = ServiceCompilation::compilerEtAttendre(dossier);
    QCOMPARE(r.etat, ResultatCompilation::Echoue);
    QCOMPARE(r.message, message);
}

// A sketch with a header in a subfolder, a C file (`new` is no C++ identifier) and a source in src/.
QString TestServiceCompilation::croquisComplet(const QString &nom)
{
    const QString dossier = nouveauCroquis(nom, "#include \"reglages/valeur.h\"\n"
                                                "extern \"C\" int triple(int v);\n"
                                                "int outil();\n"
                                                "void setup() { Serial.begin(115200); }\n"
                                                "void loop() { Serial.println(triple(VALEUR) + outil()); delay(100); }\n");
    ecris(dossier + QStringLiteral("/reglages/valeur.h"), "#define VALEUR 14\n");
    ecris(dossier + QStringLiteral("/calcul.c"), "int triple(int v) { int new = v; return 3 * new; }\n");
    ecris(dossier + QStringLiteral("/src/outils/outil.cpp"), "int outil() { return 1; }\n");
    return dossier;
}

void TestServiceCompilation::cache_data()
{
    QTest::addColumn<QString>("changement");
    QTest::addColumn<bool>("depuisCache");

    QTest::newRow("rien") << QString() << true;
    QTest::newRow("date d'un fichier seule") << "toucher" << true;
    QTest::newRow("contenu du .ino") << "ino" << false;
    QTest::newRow("en-tête dans un sous-dossier") << "entete" << false;
    QTest::newRow("fichier .c") << "c" << false;
    QTest::newRow("fichier ajouté") << "ajout" << false;
    QTest::newRow("génération du noyau") << "noyau" << false;
    QTest::newRow("compilation forcée") << "forcer" << false;
}

void TestServiceCompilation::cache()
{
    QFETCH(QString, changement);
    QFETCH(bool, depuisCache);
    static int rang = 0;
    const QString dossier = croquisComplet(QStringLiteral("cache_") + QString::number(++rang));
    ResultatCompilation r = ServiceCompilation::compilerEtAttendre(dossier);
    QVERIFY2(r.etat == ResultatCompilation::Reussi, qPrintable(r.journal + r.message));
    QVERIFY(!r.depuisCache);
    QVERIFY2(r.firmware.startsWith(m_cache.path() + QStringLiteral("/velorin/cache_")), qPrintable(r.firmware));
    QVERIFY(QFileInfo::exists(QFileInfo(r.firmware).path() + QStringLiteral("/firmware.elf")));
    QVERIFY(!QFileInfo::exists(dossier + QStringLiteral("/build"))); // nothing written beside the sketch

    OptionsCompilation options;
    if (changement == QLatin1String("toucher")) {
        QFile f(dossier + QStringLiteral("/reglages/valeur.h"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    } else if (changement == QLatin1String("ino")) {
        ecris(dossier + QLatin1Char('/') + QDir(dossier).dirName() + QStringLiteral(".ino"),
              QByteArray(kBlink).replace("100", "200"));
    } else if (changement == QLatin1String("entete")) {
        ecris(dossier + QStringLiteral("/reglages/valeur.h"), "#define VALEUR 15\n");
    } else if (changement == QLatin1String("c")) {
        ecris(dossier + QStringLiteral("/calcul.c"), "int triple(int v) { return 3 * v + 1; }\n");
    } else if (changement == QLatin1String("ajout")) {
        ecris(dossier + QStringLiteral("/src/nouveau.cpp"), "int nouveau = 1;\n");
    } else if (changement == QLatin1String("noyau")) {
        options.noyau = 2;
    } else if (changement == QLatin1String("forcer")) {
        options.forcer = true;
    }
    r = ServiceCompilation::compilerEtAttendre(dossier, options);
    QVERIFY2(r.etat == ResultatCompilation::Reussi, qPrintable(r.journal + r.message));
    QCOMPARE(r.depuisCache, depuisCache);
}

void TestServiceCompilation::sortieAilleurs()
{
    OptionsCompilation ailleurs;
    ailleurs.sortie = m_travail.filePath(QStringLiteral("sortie"));
    const ResultatCompilation r
        = ServiceCompilation::compilerEtAttendre(nouveauCroquis(QStringLiteral("ailleurs"), kBlink), ailleurs);
    QCOMPARE(r.firmware, ailleurs.sortie + QStringLiteral("/firmware.bin"));
    QVERIFY(QFileInfo::exists(r.firmware));
}

// A sketch that does not compile is not compiled again until it changes: same diagnostics. The
// last good firmware stays in place.
void TestServiceCompilation::echecEnCache()
{
    const QString dossier = nouveauCroquis(QStringLiteral("echec"), kBlink);
    const ResultatCompilation bon = ServiceCompilation::compilerEtAttendre(dossier);
    QCOMPARE(bon.etat, ResultatCompilation::Reussi);
    ecris(dossier + QStringLiteral("/echec.ino"), "void setup() {}\nvoid loop() { x }\n");
    const ResultatCompilation premier = ServiceCompilation::compilerEtAttendre(dossier);
    QCOMPARE(premier.etat, ResultatCompilation::Echoue);
    QVERIFY(!premier.depuisCache);
    QVERIFY(premier.firmware.isEmpty());
    QVERIFY(QFileInfo::exists(bon.firmware));
    const ResultatCompilation second = ServiceCompilation::compilerEtAttendre(dossier);
    QCOMPARE(second.etat, ResultatCompilation::Echoue);
    QVERIFY(second.depuisCache);
    QCOMPARE(second.message, premier.message);
    QCOMPARE(second.diagnostics.size(), premier.diagnostics.size());
    QCOMPARE(premiereErreur(second.diagnostics)->texte(dossier), premiereErreur(premier.diagnostics)->texte(dossier));
    OptionsCompilation forcer;
    forcer.forcer = true;
    const ResultatCompilation force = ServiceCompilation::compilerEtAttendre(dossier, forcer);
    QCOMPARE(force.etat, ResultatCompilation::Echoue);
    QVERIFY(!force.depuisCache);
}

void TestServiceCompilation::sourcesCEtSousDossiers()
{
    // `new` in calcul.c: compiled as C++ it would not build.
    const ResultatCompilation r = ServiceCompilation::compilerEtAttendre(croquisComplet(QStringLiteral("complet")));
    QVERIFY2(r.etat == ResultatCompilation::Reussi, qPrintable(r.journal + r.message));
    // The compiler read the host core's headers: they are followed too.
    QVERIFY2(std::any_of(r.lus.cbegin(), r.lus.cend(),
                         [](const QString &f) { return f.endsWith(QLatin1String("/Arduino.h")); }),
             qPrintable(r.lus.join(QLatin1Char('\n'))));
}

// The app's side: F5 builds even an unchanged sketch; a save of a header in a subfolder builds it.
void TestServiceCompilation::suiviForceEtSousDossier()
{
    const QString dossier = croquisComplet(QStringLiteral("suivi"));
    SuiviCroquis suivi;
    suivi.attenteMs = 50;
    suivi.setRecompilationAuto(true);
    QSignalSpy fins(&suivi, &SuiviCroquis::compilationTerminee);
    suivi.ouvrir(dossier);
    QVERIFY(fins.wait(120000));
    QCOMPARE(fins.last().at(0).value<ResultatCompilation>().etat, ResultatCompilation::Reussi);

    suivi.recompiler();
    QVERIFY(fins.wait(120000));
    QCOMPARE(fins.last().at(1).value<SuiviCroquis::Raison>(), SuiviCroquis::Recompilation);
    QVERIFY(!fins.last().at(0).value<ResultatCompilation>().depuisCache);

    ecris(dossier + QStringLiteral("/reglages/valeur.h"), "#define VALEUR 16\n");
    QVERIFY(fins.wait(120000));
    QCOMPARE(fins.last().at(1).value<SuiviCroquis::Raison>(), SuiviCroquis::Enregistrement);
    const ResultatCompilation r = fins.last().at(0).value<ResultatCompilation>();
    QCOMPARE(r.etat, ResultatCompilation::Reussi);
    QVERIFY(!r.depuisCache);
}

void TestServiceCompilation::erreurSurLaLigneDuFichierIno()
{
    // The error sits in the second .ino, after the prototypes the joiner adds to the first.
    const QString dossier = nouveauCroquis(QStringLiteral("deux"), kBlink);
    ecris(dossier + QStringLiteral("/suite.ino"),
          "int triple(int v)\n{\n  int inutile;\n  return v * w;\n}\n");
    const ResultatCompilation r = ServiceCompilation::compilerEtAttendre(dossier);
    QCOMPARE(r.etat, ResultatCompilation::Echoue);
    QCOMPARE(r.message, QStringLiteral("1 erreur, 1 avertissement"));
    const Diagnostic *e = premiereErreur(r.diagnostics);
    QVERIFY2(e, qPrintable(r.journal));
    QCOMPARE(e->fichier, dossier + QStringLiteral("/suite.ino"));
    QCOMPARE(e->ligne, 4);
    QCOMPARE(e->source, QStringLiteral("  return v * w;"));
    QCOMPARE(e->texte(dossier).left(16), QStringLiteral("suite.ino:4:14: "));
}

void TestServiceCompilation::annulation()
{
    const QString dossier = nouveauCroquis(QStringLiteral("long"), kBlink);
    ServiceCompilation service;
    QSignalSpy fini(&service, &ServiceCompilation::termine);
    OptionsCompilation o;
    o.forcer = true;
    service.compiler(dossier, o);
    QVERIFY(service.enCours());
    service.compiler(dossier, o); // the first is cancelled
    QVERIFY(fini.wait(60000));
    if (fini.size() < 2)
        QVERIFY(fini.wait(60000));
    QCOMPARE(fini.at(0).at(0).value<ResultatCompilation>().etat, ResultatCompilation::Annule);
    QCOMPARE(fini.at(1).at(0).value<ResultatCompilation>().etat, ResultatCompilation::Reussi);
}

void TestServiceCompilation::plusieurs()
{
    // In the given order whatever ends first; one that fails or is no sketch stops nothing.
    const QStringList chemins
        = { nouveauCroquis(QStringLiteral("p1"), kBlink),
            nouveauCroquis(QStringLiteral("p2"), "void setup() {}\nvoid loop() { x }\n"),
            m_travail.filePath(QStringLiteral("absent")), nouveauCroquis(QStringLiteral("p3"), kBlink) };
    const QList<ResultatCompilation> r = ServiceCompilation::compilerPlusieurs(chemins, 2);
    QCOMPARE(r.size(), 4);
    QCOMPARE(r.at(0).etat, ResultatCompilation::Reussi);
    QCOMPARE(r.at(1).etat, ResultatCompilation::Echoue);
    QCOMPARE(premiereErreur(r.at(1).diagnostics)->texte(chemins.at(1)).left(13),
             QStringLiteral("p2.ino:2:15: "));
    QCOMPARE(r.at(2).etat, ResultatCompilation::Echoue);
    QVERIFY(r.at(2).message.contains(QStringLiteral("n'est pas un croquis")));
    QCOMPARE(r.at(3).etat, ResultatCompilation::Reussi);
    QVERIFY(r.at(3).firmware.contains(QStringLiteral("/p3-")));
}

QTEST_GUILESS_MAIN(TestServiceCompilation)
#include "tst_servicecompilation.moc"
