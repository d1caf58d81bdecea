// SPDX-License-Identifier: GPL-3.0-or-later
// Output files: a write that fails (a full disk, a file size limit, a missing folder) is
// reported with the file's name and a French reason and leaves the target and its folder as
// they were; folders that cannot take the outputs are found before anything runs.
#include "sorties.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class TestSorties : public QObject
{
    Q_OBJECT

private slots:
    void ecris_data();
    void ecris();
    void verifie_data();
    void verifie();
};

void TestSorties::ecris_data()
{
    QTest::addColumn<QString>("cible"); // relative to a temporary folder holding "r.json"
    QTest::addColumn<qint64>("limite"); // RLIMIT_FSIZE while writing, 0: none
    QTest::addColumn<bool>("reussi");
    QTest::addColumn<QString>("raison"); // in French, whatever the locale
    QTest::newRow("ecrit") << "r.json" << qint64(0) << true << "";
    QTest::newRow("disque plein") << "r.json" << qint64(4096) << false << "fichier trop gros";
    QTest::newRow("dossier absent") << "absent/r.json" << qint64(0) << false << "dossier introuvable";
}

void TestSorties::ecris()
{
    QFETCH(QString, cible);
    QFETCH(qint64, limite);
    QFETCH(bool, reussi);
    QFETCH(QString, raison);
    QTemporaryDir dossier;
    const QString ancien = dossier.filePath(QStringLiteral("r.json"));
    QFile f(ancien);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("ancien") == 6);
    f.close();
    const QByteArray contenu(256 * 1024, 'x');

    rlimit avant {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &avant) == 0);
    const auto ancienSignal = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    if (limite > 0) {
        const rlimit r { rlim_t(limite), avant.rlim_max };
        QVERIFY(setrlimit(RLIMIT_FSIZE, &r) == 0);
    }
    QString message;
    const bool ok = Sorties::ecris(dossier.filePath(cible), contenu, &message);
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, ancienSignal);

    QCOMPARE(ok, reussi);
    QVERIFY(QFile::exists(ancien));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), reussi ? contenu : QByteArray("ancien"));
    if (!reussi) {
        QVERIFY2(message.startsWith(QStringLiteral("impossible d'écrire ") + dossier.filePath(cible) + " : " + raison),
                 qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\n')));
    }
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList { QStringLiteral("r.json") });
}

// Every output's folder is tried before anything is built or run, the reason said in French.
void TestSorties::verifie_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("cible"); // "@" stands for a temporary folder holding the file "r.json"
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("csv dans /proc") << "csv" << "/proc/notes.csv"
                                    << "impossible d'écrire /proc/notes.csv : le dossier /proc n'accepte pas de nouveaux fichiers";
    QTest::newRow("html sous /proc") << "html" << "/proc/notes/html"
                                     << "impossible d'écrire /proc/notes/html : le dossier /proc n'accepte pas de nouveaux fichiers";
    QTest::newRow("html a creer") << "html" << "@/notes/html" << "";
    QTest::newRow("html sur un fichier") << "html" << "@/r.json" << "n'est pas un dossier";
    QTest::newRow("retour sous un fichier") << "retour" << "@/r.json/retour.txt"
                                            << "un élément du chemin n'est pas un dossier";
    QTest::newRow("csv classe, dossier absent") << "csvClasse" << "@/absent/classe.csv" << "dossier introuvable";
    QTest::newRow("csv ecrit") << "csv" << "@/notes.csv" << "";
}

void TestSorties::verifie()
{
    QFETCH(QString, option);
    QFETCH(QString, cible);
    QFETCH(QString, message);
    QTemporaryDir dossier;
    QFile f(dossier.filePath(QStringLiteral("r.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    cible.replace(QLatin1Char('@'), dossier.path());
    OptionsExecution o;
    (option == QLatin1String("html")       ? o.html
         : option == QLatin1String("retour") ? o.retour
         : option == QLatin1String("csv")    ? o.csv
                                             : o.csvClasse)
        = cible;
    QString vu;
    QCOMPARE(Sorties::verifie(o, vu), message.isEmpty());
    QVERIFY2(vu.contains(message), qPrintable(vu));
    // Nothing left behind by the trial.
    QCOMPARE(QDir(dossier.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList { QStringLiteral("r.json") });
}

QTEST_GUILESS_MAIN(TestSorties)
#include "tst_sorties.moc"
