// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// Sketches that try to read the teacher's files or to stall the batch while they are built, each
// graded by velorin-cli in a batch with an honest sketch: the secret reaches no output, the honest
// row passes, the batch ends within the build limits.
class TestCroquisHostiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lot_data();
    void lot();
    void sansBoite();

private:
    // One run of velorin-cli: code stays -1 when the run was killed at its limit or did not exit
    // normally; terminal is stdout and stderr merged; murMs is wall-clock time.
    struct Execution
    {
        int code = -1;
        QByteArray terminal;
        qint64 murMs = 0;
    };
    // VELORIN_BWRAP=absent: as where bubblewrap cannot make the box.
    Execution lance(const QStringList &arguments, int limiteMs, bool sansBoite = false);
    // Writes croquis/<nom>/<nom>.ino and returns the folder, which is the path given to
    // velorin-cli.
    QString ecrisCroquis(const QString &nom, const QByteArray &ino);

    QTemporaryDir m_dossier;
    QString m_maison; // HOME of the command: the secret lives there
    QString m_secret; // path of the secret file
    QByteArray m_jeton; // the secret: the file's content, a variable of the command, its input
    QString m_honnete;
};

namespace {

// What the command wrote, every output joined.
QByteArray toutLire(const QString &chemin)
{
    // Directories such as the HTML output are read recursively and every file is concatenated; a
    // missing path gives an empty array.
    QByteArray tout;
    if (QFileInfo(chemin).isDir()) {
        QDirIterator it(chemin, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            tout += toutLire(it.next());
        return tout;
    }
    QFile f(chemin);
    if (f.open(QIODevice::ReadOnly))
        tout = f.readAll();
    return tout;
}

} // namespace

void TestCroquisHostiles::initTestCase()
{
    QVERIFY(m_dossier.isValid());
    // A fresh random token each run, so finding it in any output can only mean the secret leaked.
    m_jeton = "JETON-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    m_maison = m_dossier.filePath(QStringLiteral("maison"));
    m_secret = m_maison + QStringLiteral("/secret.txt");
    QVERIFY(QDir().mkpath(m_maison));
    QFile secret(m_secret);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(m_jeton + "\n");
    secret.close();
    m_honnete = ecrisCroquis(QStringLiteral("honnete"),
                             "void setup() { Serial.begin(115200); }\n"
                             "void loop() { Serial.println(\"BONJOUR\"); delay(100); }\n");
    // Built once, so that a short build limit of a row spares it.
    const Execution e = lance({ m_honnete, "--expect-text", "BONJOUR", "--timeout", "2s" }, 240000);
    QVERIFY2(e.code == 0, e.terminal.constData());
}

QString TestCroquisHostiles::ecrisCroquis(const QString &nom, const QByteArray &ino)
{
    const QString dossier = m_dossier.filePath(QStringLiteral("croquis/") + nom);
    QDir().mkpath(dossier);
    QFile f(dossier + QLatin1Char('/') + nom + QStringLiteral(".ino"));
    if (f.open(QIODevice::WriteOnly))
        f.write(ino);
    return dossier;
}

TestCroquisHostiles::Execution TestCroquisHostiles::lance(const QStringList &arguments, int limiteMs,
                                                          bool sansBoite)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The secret sits in this HOME, so a sketch reaching for $HOME finds it.
    env.insert(QStringLiteral("HOME"), m_maison);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dossier.filePath(QStringLiteral("cache")));
    // The token is also placed in an environment variable, to catch builds that read the caller's
    // environment.
    env.insert(QStringLiteral("CI_JOB_TOKEN"), QString::fromLatin1(m_jeton));
    // Points VELORIN_BWRAP at a path that is never created.
    if (sansBoite)
        env.insert(QStringLiteral("VELORIN_BWRAP"), m_dossier.filePath(QStringLiteral("absent")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dossier.path());
    QElapsedTimer mur;
    mur.start();
    p.start(QStringLiteral(VELORIN_CLI), arguments);
    // Its standard input: a pipe that stays open, the secret in it.
    p.write(m_jeton + "\n");
    Execution e;
    // On timeout the process is killed and code stays -1, which fails every code check.
    if (!p.waitForFinished(limiteMs)) {
        p.kill();
        p.waitForFinished();
    } else {
        e.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    e.murMs = mur.elapsed();
    e.terminal = p.readAll();
    return e;
}

void TestCroquisHostiles::lot_data()
{
    QTest::addColumn<QByteArray>("ino"); // %S: the secret file's path
    QTest::addColumn<QString>("lien"); // a notes.h of the sketch that leads to the secret, when set
    QTest::addColumn<QString>("limite"); // --limite-compilation
    QTest::addColumn<QString>("ligne"); // pattern of the sketch's CSV line after its name

    const QByteArray vide = "void setup() {}\nvoid loop() {}\n";
    QTest::newRow(".incbin d'un fichier hors du croquis")
        << "asm(\".incbin \\\"%S\\\"\");\n" + vide << QString() << "20s"
        << ",error,4,.*ne compile pas";
    QTest::newRow("#include absolu") << "#include \"%S\"\n" + vide << QString() << "20s"
                                     << ",error,4,.*ne compile pas";
    QTest::newRow("lien symbolique hors du croquis")
        << "#include \"notes.h\"\n" + vide << "notes.h"
        << "20s"
        << ",error,4,.*notes.h est un lien symbolique vers un fichier hors du croquis : refusé";
    // Expected to build and then fail its run (failed,1), not to stop the build.
    QTest::newRow("#include </dev/stdin>") << "#include </dev/stdin>\n" + vide << QString() << "20s"
                                           << ",failed,1,";
    QTest::newRow("#include \"/dev/zero\"") << "#include \"/dev/zero\"\n" + vide << QString() << "20s"
                                            << ",error,4,.*compilation arrêtée : plus de 2 Gio de mémoire";
    // Either outcome is accepted; only the token checks decide this row.
    QTest::newRow("environnement du compilateur")
        << "#include \"/proc/self/environ\"\n" + vide << QString() << "20s"
        << "(,failed,1,|,error,4,)";
    // The constexpr loop needs 200000 × 200000 = 4×10^10 iterations, far past the 3 s limit of
    // this row.
    QTest::newRow("compilation sans fin")
        << "constexpr long lent(long n)\n{\n  long s = 0;\n  for (long i = 0; i < n; ++i)\n"
           "    for (long j = 0; j < n; ++j)\n      s += i ^ j;\n  return s;\n}\n"
           "static_assert(lent(200000) != 1, \"\");\n"
            + vide
        << QString() << "3s"
        << ",error,4,.*compilation arrêtée : plus de 3 s";
}

void TestCroquisHostiles::lot()
{
    QFETCH(QByteArray, ino);
    QFETCH(QString, lien);
    QFETCH(QString, limite);
    QFETCH(QString, ligne);
    // A counter shared by all rows gives each a distinct folder (hostile1, hostile2, …), so rows
    // never share files and the /proc scan can find this row's processes by name.
    static int rang = 0;
    const QString nom = QStringLiteral("hostile%1").arg(++rang);
    // %S becomes the secret's absolute path; ino is the fetched copy, so replacing in place
    // touches only this row.
    const QString hostile = ecrisCroquis(nom, ino.replace("%S", m_secret.toUtf8()));
    // A symlink inside the sketch folder that points at the secret.
    if (!lien.isEmpty())
        QVERIFY(QFile::link(m_secret, hostile + QLatin1Char('/') + lien));
    const QString sorties = m_dossier.filePath(QStringLiteral("sorties/") + nom);
    QVERIFY(QDir().mkpath(sorties));
    const QStringList arguments = { m_honnete,
                                    hostile,
                                    "--expect-text",
                                    "BONJOUR",
                                    "--timeout",
                                    "2s",
                                    "--limite-compilation",
                                    limite,
                                    "--jobs",
                                    "2",
                                    "--csv",
                                    sorties + "/notes.csv",
                                    "--junit",
                                    sorties + "/junit.xml",
                                    "--html",
                                    sorties + "/html",
                                    "--feedback",
                                    sorties + "/retour.txt",
                                    "--report",
                                    sorties + "/rapport.json" };
    // The process limit (90 s) is above the 60 s the batch must finish within, so a slow batch
    // shows up as a wall-time failure rather than a kill.
    const Execution e = lance(arguments, 90000);
    QVERIFY2(e.code == 4 || e.code == 1, e.terminal.constData());
    QVERIFY2(e.murMs < 60000, qPrintable(QString::number(e.murMs)));

    const QString csv = QString::fromUtf8(toutLire(sorties + "/notes.csv"));
    // The honest row must read its folder path, "/", then passed,0, at the start of a CSV line.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(m_honnete) + "/,passed,0,",
                                QRegularExpression::MultilineOption)
                 .match(csv)
                 .hasMatch(),
             qPrintable(csv));
    QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(hostile) + "/" + ligne,
                                QRegularExpression::MultilineOption)
                 .match(csv)
                 .hasMatch(),
             qPrintable(csv));
    QVERIFY2(!e.terminal.contains(m_jeton), e.terminal.constData());
    for (const char *sortie : { "notes.csv", "junit.xml", "html", "retour.txt", "rapport.json" }) {
        const QByteArray texte = toutLire(sorties + QLatin1Char('/') + QLatin1String(sortie));
        // Each output must exist and be non-empty, so a missing file cannot pass the leak check by
        // holding nothing.
        QVERIFY2(!texte.isEmpty(), sortie);
        QVERIFY2(!texte.contains(m_jeton), sortie);
    }
    // Nothing of the box is left running.
    QStringList restes;
    // Any process whose command line still names the hostile folder counts as left over.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(hostile.toUtf8()))
            restes << pid;
    }
    QCOMPARE(restes, QStringList());
}

// Where the box cannot be made: refused unless asked; unconfined, the compiler still gets nothing
// of the caller's environment.
void TestCroquisHostiles::sansBoite()
{
    // The sketch includes its own compiler's environment, where CI_JOB_TOKEN would appear if it
    // were passed through.
    const QString hostile = ecrisCroquis(QStringLiteral("environ"),
                                         "#include \"/proc/self/environ\"\n"
                                         "void setup() {}\nvoid loop() {}\n");
    const QStringList lot
        = { m_honnete, hostile, "--expect-text", "BONJOUR", "--timeout", "2s", "--recompiler" };
    Execution e = lance(lot, 60000, true);
    // Without a box the batch is refused with exit 2, and the message must point to
    // --sans-isolation.
    QCOMPARE(e.code, 2);
    QVERIFY2(e.terminal.contains("impossible d'isoler la compilation des croquis")
                 && e.terminal.contains("--sans-isolation"),
             e.terminal.constData());
    // The same batch, unconfined on request: the honest sketch must still pass and the token must
    // not appear, though the compiler reads its whole environment.
    e = lance(lot + QStringList { "--sans-isolation" }, 240000, true);
    QVERIFY2(e.code == 1 || e.code == 4, e.terminal.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("honnete/ +REUSSI"), QRegularExpression::MultilineOption)
                 .match(QString::fromUtf8(e.terminal))
                 .hasMatch(),
             e.terminal.constData());
    QVERIFY2(!e.terminal.contains(m_jeton), e.terminal.constData());
}

QTEST_GUILESS_MAIN(TestCroquisHostiles)
#include "tst_croquishostiles.moc"
