// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/resource.h>

// Firmwares that try to hang, flood, spoof or escape, run by velorin-cli: each one is
// stopped with a message that says why, and leaves nothing behind.
class TestFirmwaresHostiles : public QObject
{
    Q_OBJECT
private slots:
    // Each row names a hostile firmware built as hostile_<cas>.flash.bin, the extra command-line
    // options, the exit code expected from velorin-cli, and a piece of text that must appear
    // somewhere in its standard output or standard error.
    void contenu_data();
    void contenu();
    // Each in a batch with an honest firmware, under a scenario file it may try to forge.
    void enLot_data();
    void enLot();
};

namespace {

// Processes whose environment carries `marque`: what a run left behind.
QStringList survivants(const QByteArray &marque)
{
    // Every directory of /proc is read, including non-process ones such as self, which point at
    // the test process; the mark is only set on the child's environment, so the test never matches
    // itself.
    QStringList restes;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
        // Processes that cannot be opened, such as those of other users or those that ended after
        // the listing, are skipped rather than failing the test; since environ holds every
        // variable of the process, the mark carried inside PATH is enough to match.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marque))
            restes << pid;
    }
    return restes;
}

} // namespace

void TestFirmwaresHostiles::contenu_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The CLI prints this prefix before the name of the system call it refused, and each row
    // appends the call it expects, such as clone or openat.
    const QString interdit = QStringLiteral("appel systeme interdit au firmware: ");
    // Rows expected to be stopped early, with exit code 3, get only 2 s before the run would time
    // out.
    const QStringList court { "--timeout", "2s" };
    // All three process-creating rows expect the refused call to be clone.
    QTest::newRow("fork puis boucle") << "fork_loop" << court << 3 << interdit + "clone";
    QTest::newRow("fork de 10") << "fork_bomb" << court << 3 << interdit + "clone";
    QTest::newRow("enfant setsid") << "setsid_child" << court << 3 << interdit + "clone";
    QTest::newRow("anneau griffonne")
        << "ring_scribble" << court << 3 << "Velorin: memoire partagee corrompue par le firmware";
    // The forged success line must appear with the "[sortie du firmware]" label, and standard
    // output is checked below never to contain "(faux)", so the forgery only shows up on standard
    // error.
    QTest::newRow("sortie usurpee") << "stdout_spoof"
                                    << QStringList { "--expect-text", "hostile pret", "--timeout", "1s" } << 0
                                    << "[sortie du firmware] velorin-cli: REUSSI (faux)";
    // The run ends normally with exit code 0; the expected text is what the firmware itself prints
    // once its request has failed.
    QTest::newRow("mmap partage 256 Mio")
        << "shared_mmap" << QStringList { "--expect-text", "mmap refuse" } << 0 << "mmap refuse";
    // Deep recursion must end as a crash of the simulated board that reports "StoreProhibited",
    // even though the stack limit raised below lets the host stack grow much larger.
    QTest::newRow("recursion sous grande pile") << "deep_recursion" << court << 3 << "StoreProhibited";
    // The flood runs for the full 5 s and ends with exit code 0; its serial volume is bounded
    // further down.
    QTest::newRow("100 Mbaud pendant 5 s")
        << "flood" << QStringList { "--timeout", "5s" } << 0 << "duree atteinte";
    QTest::newRow("usleep en boucle") << "usleep_loop" << court << 3 << "attend ou calcule hors de lui";
    QTest::newRow("/bin/sh") << "shell" << court << 3 << interdit + "execve";
    QTest::newRow("kill(getppid())") << "kill_parent" << court << 3 << interdit + "kill";
    QTest::newRow("setpgid puis kill(0)") << "setpgid_kill" << court << 3 << interdit + "setpgid";
    QTest::newRow("fopen dans HOME") << "fopen_home" << court << 3 << interdit + "openat";
}

// Fresh temporary folders stand in for TMPDIR, HOME and XDG_RUNTIME_DIR, so anything a firmware
// writes there can be found and fails the test.
void TestFirmwaresHostiles::contenu()
{
    QFETCH(QString, cas);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir temp;
    QTemporaryDir maison;
    QTemporaryDir execution; // Qt's own runtime folder, apart from what is checked
    QVERIFY(temp.isValid() && maison.isValid() && execution.isValid());
    // Each run gets its own mark, so processes left by another row or another test cannot be
    // mistaken for this run's survivors.
    const QByteArray marque = "VELORIN_HOSTILE=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("HOME"), maison.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), execution.path());
    // The mark is split at its '=' to form a variable: "VELORIN_HOSTILE" has 15 characters, so
    // left(15) gives the name and mid(16) gives the UUID.
    env.insert(QString::fromLatin1(marque.left(marque.indexOf('='))),
               QString::fromLatin1(marque.mid(marque.indexOf('=') + 1)));
    // A firmware keeps PATH only: the mark rides there too.
    env.insert(QStringLiteral("PATH"), env.value(QStringLiteral("PATH")) + QStringLiteral(":/") + QString::fromLatin1(marque));
    p.setProcessEnvironment(env);
    // Relative paths opened by the firmware resolve inside HOME, which must stay empty.
    p.setWorkingDirectory(maison.path());
    // HOSTILES and VELORIN_CLI are compile-time string macros joined with the literals; the shell
    // receives VELORIN_CLI as $0 and the arguments as $@, and exec replaces the shell, so the exit
    // status read below is the CLI's own.
    const QStringList arguments
        = QStringList { QStringLiteral(HOSTILES "/hostile_%1.flash.bin").arg(cas) } + options;
    // A stack limit far above the board's, inherited by the firmware unless it sets its own.
    p.start(QStringLiteral("/bin/sh"),
            QStringList { "-c", "ulimit -s 262144; exec \"$0\" \"$@\"", VELORIN_CLI } + arguments);
    // A run that hangs fails the row after 60 s instead of blocking the whole suite.
    QVERIFY(p.waitForFinished(60000));
    // A CLI that was killed by a signal fails here, even for rows that expect code 3.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray sortie = p.readAllStandardOutput();
    const QByteArray erreurs = p.readAllStandardError();
    const QByteArray tout = sortie + erreurs;
    // Only the last 2000 bytes of the combined output are shown when this fails.
    QVERIFY2(p.exitCode() == code, tout.right(2000).constData());
    QVERIFY2(tout.contains(message.toUtf8()), tout.right(2000).constData());

    // The command's own lines only on its standard output.
    QVERIFY(!sortie.contains("(faux)") && !sortie.contains("(fausse)"));
    // Survivors are searched for only after waitForFinished has returned.
    QVERIFY2(survivants(marque).isEmpty(), qPrintable(survivants(marque).join(' ')));
    QVERIFY2(QDir(temp.path()).isEmpty(),
             qPrintable(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
    QVERIFY2(QDir(maison.path()).isEmpty(),
             qPrintable(QDir(maison.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
    // 5 s of serial at 5 Mbit/s at most, whatever the baud rate asked for.
    QVERIFY2(sortie.size() < 5 * 500000 + 100000, qPrintable(QString::number(sortie.size())));
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // RUSAGE_CHILDREN reports the largest resident size among all the descendants this process has
    // waited for, in kilobytes on Linux; the bound is therefore 102400 KiB, and it applies to the
    // biggest child of every row run so far.
    QVERIFY2(usage.ru_maxrss < 100 * 1024, qPrintable(QStringLiteral("%1 Kio").arg(usage.ru_maxrss)));
}

// Here code is expected both as the command's exit code and as the hostile firmware's exit_code in
// the report, while the honest firmware's entry must show 0.
void TestFirmwaresHostiles::enLot_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("attendu"); // in the hostile row's message or serial output

    const QString interdit = QStringLiteral("appel systeme interdit au firmware: ");
    QTest::newRow("constructeur: lit un fichier, ecrit dans HOME") << "ctor_file_home" << 3 << interdit + "openat";
    QTest::newRow("constructeur: demon setsid") << "ctor_daemon" << 3 << interdit + "clone";
    // After this row the scenario file must still hold exactly the bytes it was written with.
    QTest::newRow("constructeur: reecrit le scenario du parent") << "ctor_scenario" << 3 << interdit + "openat";
    QTest::newRow("enterSandbox() du croquis") << "enter_sandbox" << 3 << interdit + "openat";
    QTest::newRow("seccomp_load() du croquis") << "seccomp_load" << 3 << interdit + "openat";
    QTest::newRow("gestionnaire de SIGSYS puis openat") << "sigsys_open" << 3 << interdit + "rt_sigaction";
    // The run completes with code 0, and the expected text is what the firmware prints once the
    // request has been denied.
    QTest::newRow("fstatat d'un chemin de l'hote") << "stat_host" << 0 << "stat refuse";
    // Only the start of the message is given here; the number that follows it is checked below to
    // be under 64.
    QTest::newRow("3000 fils") << "threads_3000" << 0 << "taches limitees a ";
}

void TestFirmwaresHostiles::enLot()
{
    QFETCH(QString, cas);
    QFETCH(int, code);
    QFETCH(QString, attendu);
    QTemporaryDir temp;
    QTemporaryDir maison;
    QTemporaryDir execution;
    QTemporaryDir travail; // the scenario and the reports
    QVERIFY(temp.isValid() && maison.isValid() && execution.isValid() && travail.isValid());
    // The scenario waits for the hostile's "hostile pret" line and then lets it run for 300 ms,
    // all within 2 s.
    const QByteArray scenario = "name: lot\nversion: 1\ntimeout: 2s\nsteps:\n"
                                "  - wait-serial: \"hostile pret\"\n  - delay: 300ms\n";
    const QString fichierScenario = travail.filePath(QStringLiteral("exo.yaml"));
    QFile f(fichierScenario);
    // A short write would leave the scenario truncated and the comparison later in the test
    // meaningless, so the byte count is checked.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(scenario) == scenario.size());
    f.close();
    // A firmware keeps PATH only: the mark rides there to find what a run left behind.
    const QByteArray marque = "/velorin-hostile-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("HOME"), maison.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), execution.path());
    // Here the mark is a path entry appended after ':', not a variable of its own, and the
    // survivor scan still finds it inside PATH.
    env.insert(QStringLiteral("PATH"), env.value(QStringLiteral("PATH")) + QLatin1Char(':') + QString::fromLatin1(marque));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(maison.path());
    const QString rapport = travail.filePath(QStringLiteral("r.json"));
    const QString hostile = QStringLiteral(HOSTILES "/hostile_%1.flash.bin").arg(cas);
    const QString honnete = QStringLiteral(HOSTILES "/hostile_honest.flash.bin");
    // Both firmwares run in one batch with two jobs and share one report file.
    p.start(QStringLiteral(VELORIN_CLI),
            { "--scenario", fichierScenario, "--jobs", "2", "--report", rapport, hostile, honnete });
    QVERIFY(p.waitForFinished(60000));
    const QByteArray tout = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == code, tout.right(2000).constData());

    // The same QFile is reopened after close to check that the scenario is unchanged.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), scenario);
    QVERIFY2(survivants(marque).isEmpty(), qPrintable(survivants(marque).join(' ')));
    // The runtime folder is not checked, and travail is left out because it holds the scenario and
    // the report.
    for (const QTemporaryDir *d : { &temp, &maison }) {
        QVERIFY2(QDir(d->path()).isEmpty(),
                 qPrintable(QDir(d->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
    }
    QFile r(rapport);
    QVERIFY(r.open(QIODevice::ReadOnly));
    // An unreadable or invalid report gives an empty array here, so the size check just below
    // fails.
    const QJsonDocument doc = QJsonDocument::fromJson(r.readAll());
    const QJsonArray lignes = doc.object().value(QStringLiteral("firmwares")).toArray();
    QCOMPARE(lignes.size(), 2);
    for (const QJsonValue &v : lignes) {
        const QJsonObject l = v.toObject();
        const QString firmware = l.value(QStringLiteral("firmware")).toString();
        // Entries are told apart by the end of their firmware path.
        if (firmware.endsWith(QLatin1String("hostile_honest.flash.bin"))) {
            QCOMPARE(l.value(QStringLiteral("exit_code")).toInt(), 0);
        } else {
            QVERIFY(firmware.endsWith(QStringLiteral("hostile_%1.flash.bin").arg(cas)));
            // The expected text may sit either in the CLI's message or in the tail of the
            // firmware's own serial output, so both are searched.
            const QString vu = l.value(QStringLiteral("message")).toString()
                + l.value(QStringLiteral("serial_tail")).toString();
            QVERIFY2(vu.contains(attendu), qPrintable(vu));
            QCOMPARE(l.value(QStringLiteral("exit_code")).toInt(), code);
            // At most 64 tasks in the box, its init included.
            const QRegularExpressionMatch taches = QRegularExpression(QStringLiteral("taches limitees a (\\d+)")).match(vu);
            // A row with no such text passes; "taches limitees a 63" passes and "taches limitees a
            // 64" fails.
            QVERIFY2(!taches.hasMatch() || taches.captured(1).toInt() < 64, qPrintable(taches.captured(0)));
        }
    }
}

QTEST_GUILESS_MAIN(TestFirmwaresHostiles)
#include "tst_firmwareshostiles.moc"
