// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceunique.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <future>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kPersonne = 65534; // nobody

// A socket bound at `chemin` that nobody listens on, or that `ecoute` listens on.
int socketLie(const QString &chemin, bool ecoute)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un adresse {};
    adresse.sun_family = AF_UNIX;
    qstrncpy(adresse.sun_path, QFile::encodeName(chemin).constData(), sizeof adresse.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0
        || (ecoute && ::listen(fd, 1) != 0))
        return -1;
    return fd;
}

// The child's exit code, the app's events handled meanwhile; -1 when it had to be killed.
int attendFils(pid_t pid)
{
    int etat = 0;
    QDeadlineTimer limite(5000);
    while (::waitpid(pid, &etat, WNOHANG) == 0) {
        if (limite.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &etat, 0);
            return -1;
        }
        QTest::qWait(10);
    }
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

} // namespace

// A second start hands its files to the running app over a socket of a private folder (here a
// temporary XDG_RUNTIME_DIR and cache, never the user's own).
class TestInstanceUnique : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void emplacement_data();
    void emplacement();
    void personneNEcoute();
    void transmet_data();
    void transmet();
    void seulsFichiersEtDossiers();
    void messagesRefuses_data();
    void messagesRefuses();
    void tropGrandPourEtreEnvoye();
    void socketAbandonne();
    void socketVivantGarde();
    void serveurRefuseUnAutreUtilisateur();
    void clientRefuseUnAutreUtilisateur();

private:
    QString ecrit(const QString &nom);

    std::unique_ptr<QTemporaryDir> m_dossier;
    QString m_execution;
};

void TestInstanceUnique::init()
{
    m_dossier = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dossier->isValid());
    m_execution = m_dossier->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(m_execution));
    QVERIFY(QFile::setPermissions(m_execution, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_execution));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dossier->filePath(QStringLiteral("cache"))));
}

QString TestInstanceUnique::ecrit(const QString &nom)
{
    const QString chemin = m_dossier->filePath(nom);
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    return chemin;
}

void TestInstanceUnique::emplacement_data()
{
    QTest::addColumn<QString>("execution"); // what XDG_RUNTIME_DIR is: "prive", "ouvert", "lien", ""
    QTest::addColumn<int>("cacheExistant"); // mode of an existing cache folder, 0: none
    QTest::addColumn<QString>("attendu");   // "execution", "cache" or "" (none)
    QTest::newRow("XDG_RUNTIME_DIR privé") << "prive" << 0 << "execution";
    QTest::newRow("XDG_RUNTIME_DIR absent: le cache") << "" << 0 << "cache";
    QTest::newRow("XDG_RUNTIME_DIR ouvert à tous") << "ouvert" << 0 << "cache";
    QTest::newRow("XDG_RUNTIME_DIR lien symbolique") << "lien" << 0 << "cache";
    QTest::newRow("cache déjà privé") << "" << 0700 << "cache";
    QTest::newRow("cache ouvert aux autres: aucun") << "" << 0755 << "";
}

void TestInstanceUnique::emplacement()
{
    QFETCH(QString, execution);
    QFETCH(int, cacheExistant);
    QFETCH(QString, attendu);
    if (execution == QLatin1String("ouvert"))
        QCOMPARE(::chmod(QFile::encodeName(m_execution).constData(), 01777), 0);
    if (execution == QLatin1String("lien")) {
        const QString lien = m_dossier->filePath(QStringLiteral("lien"));
        QVERIFY(QFile::link(m_execution, lien));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(lien));
    }
    if (execution.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    const QString cache = m_dossier->filePath(QStringLiteral("cache/velorin/instance"));
    if (cacheExistant != 0) {
        QVERIFY(QDir().mkpath(cache));
        QCOMPARE(::chmod(QFile::encodeName(cache).constData(), mode_t(cacheExistant)), 0);
    }
    if (attendu.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pas un dossier privé")));

    const QString chemin = InstanceUnique::cheminSocket();
    if (attendu == QLatin1String("execution"))
        QCOMPARE(chemin, m_execution + QStringLiteral("/velorin.sock"));
    else if (attendu == QLatin1String("cache")) {
        QCOMPARE(chemin, cache + QStringLiteral("/velorin.sock"));
        QVERIFY(InstanceUnique::dossierEstPrive(cache));
    } else {
        QVERIFY(chemin.isEmpty());
        InstanceUnique app;
        QVERIFY(!app.ecoute());
    }
}

void TestInstanceUnique::personneNEcoute()
{
    QVERIFY(!InstanceUnique::transmet({ ecrit(QStringLiteral("a.ino")) }, false, 500));
}

void TestInstanceUnique::transmet_data()
{
    QTest::addColumn<QStringList>("fichiers"); // relative to the test's folder
    QTest::addColumn<bool>("allume");
    QTest::newRow("aucun: montrer la fenêtre") << QStringList() << false;
    QTest::newRow("accents, un dossier de croquis")
        << QStringList { QStringLiteral("élève/clignote.ino"), QStringLiteral("élève") } << false;
    QTest::newRow("téléversement: allumer") << QStringList { QStringLiteral("b/firmware.bin") } << true;
}

void TestInstanceUnique::transmet()
{
    QFETCH(QStringList, fichiers);
    QFETCH(bool, allume);
    QStringList recus;
    for (const QString &f : fichiers)
        recus << (f.contains(QLatin1Char('.')) ? ecrit(f) : m_dossier->filePath(f));
    // Relative paths are made absolute by the sender.
    QDir::setCurrent(m_dossier->path());
    InstanceUnique premiere;
    QVERIFY(premiere.ecoute());
    QSignalSpy spy(&premiere, &InstanceUnique::fichiersRecus);
    // The second start blocks until the first answers: it runs beside this event loop.
    std::future<bool> seconde = std::async(
        std::launch::async, [fichiers, allume] { return InstanceUnique::transmet(fichiers, allume); });
    QVERIFY(spy.wait(5000));
    QVERIFY(seconde.get());
    QCOMPARE(spy.at(0).at(0).toStringList(), recus);
    QCOMPARE(spy.at(0).at(1).toBool(), allume);
}

void TestInstanceUnique::seulsFichiersEtDossiers()
{
    const QString fichier = ecrit(QStringLiteral("c/c.ino"));
    const QString tube = m_dossier->filePath(QStringLiteral("tube"));
    QCOMPARE(::mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
    const QString lien = m_dossier->filePath(QStringLiteral("lien.ino"));
    QVERIFY(QFile::link(fichier, lien));
    const QStringList envoyes { fichier, tube, QStringLiteral("/dev/zero"), m_dossier->filePath(QStringLiteral("c")),
                                m_dossier->filePath(QStringLiteral("absent.ino")), lien };

    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy spy(&app, &InstanceUnique::fichiersRecus);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusé.*tube$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusé.*/dev/zero$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusé.*absent.ino$")));
    std::future<bool> seconde
        = std::async(std::launch::async, [envoyes] { return InstanceUnique::transmet(envoyes, true); });
    QVERIFY(spy.wait(5000));
    QVERIFY(seconde.get());
    QCOMPARE(spy.at(0).at(0).toStringList(),
             (QStringList { fichier, m_dossier->filePath(QStringLiteral("c")), lien }));
}

void TestInstanceUnique::messagesRefuses_data()
{
    QTest::addColumn<QByteArray>("message");
    const auto entete = [](quint32 magie, quint32 taille) {
        QByteArray e(8, '\0');
        qToBigEndian(magie, e.data());
        qToBigEndian(taille, e.data() + 4);
        return e;
    };
    constexpr quint32 kMagie = 0x56454c32;
    QTest::newRow("2 Mo annoncés et envoyés") << entete(kMagie, 2 << 20) + QByteArray(2 << 20, 'a');
    QTest::newRow("2 Mo sans en-tête") << QByteArray(2 << 20, '/');
    QTest::newRow("magie fausse") << entete(0x56454c31, 4) + QByteArray("0/a\0", 4);
    QTest::newRow("plus long qu'annoncé") << entete(kMagie, 4) + QByteArray("0/a\0/b\0", 7);
}

void TestInstanceUnique::messagesRefuses()
{
    QFETCH(QByteArray, message);
    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy spy(&app, &InstanceUnique::fichiersRecus);
    QElapsedTimer chrono;
    chrono.start();
    QLocalSocket intrus;
    intrus.connectToServer(InstanceUnique::cheminSocket());
    QVERIFY(intrus.waitForConnected(1000));
    intrus.write(message);
    QTRY_COMPARE_WITH_TIMEOUT(intrus.state(), QLocalSocket::UnconnectedState, 2000);
    QCOMPARE(spy.count(), 0);

    // The app still answers at once.
    const QStringList fichier { ecrit(QStringLiteral("d.ino")) };
    std::future<bool> seconde = std::async(std::launch::async, [fichier] { return InstanceUnique::transmet(fichier); });
    QVERIFY(spy.wait(5000));
    QVERIFY(seconde.get());
    QVERIFY2(chrono.elapsed() < 2000, qPrintable(QString::number(chrono.elapsed())));
}

void TestInstanceUnique::tropGrandPourEtreEnvoye()
{
    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy spy(&app, &InstanceUnique::fichiersRecus);
    const QStringList beaucoup(2000, m_dossier->filePath(QString(40, QLatin1Char('x'))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("trop de fichiers")));
    QVERIFY(!InstanceUnique::transmet(beaucoup, false, 500));
    QCOMPARE(spy.count(), 0);
}

void TestInstanceUnique::socketAbandonne()
{
    // What an app killed without closing leaves: a socket file nobody listens on.
    const QString chemin = InstanceUnique::cheminSocket();
    const int fd = socketLie(chemin, false);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(chemin));

    QVERIFY(!InstanceUnique::transmet({}, false, 500));
    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy spy(&app, &InstanceUnique::fichiersRecus);
    std::future<bool> seconde = std::async(std::launch::async, [] { return InstanceUnique::transmet({}); });
    QVERIFY(spy.wait(5000));
    QVERIFY(seconde.get());
}

void TestInstanceUnique::socketVivantGarde()
{
    // A second app that could not hand its files over does not take the first one's socket.
    InstanceUnique premiere;
    QVERIFY(premiere.ecoute());
    InstanceUnique seconde;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("une autre fenêtre écoute")));
    QVERIFY(!seconde.ecoute());
    QSignalSpy spy(&premiere, &InstanceUnique::fichiersRecus);
    std::future<bool> troisieme = std::async(std::launch::async, [] { return InstanceUnique::transmet({}); });
    QVERIFY(spy.wait(5000));
    QVERIFY(troisieme.get());
}

void TestInstanceUnique::serveurRefuseUnAutreUtilisateur()
{
    if (::getuid() != 0)
        QSKIP("root only: the peer must run as another user");
    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy spy(&app, &InstanceUnique::fichiersRecus);
    // Opened to others by hand, so that the check on the peer is the only one left.
    const QByteArray chemin = QFile::encodeName(InstanceUnique::cheminSocket());
    QCOMPARE(::chmod(QFile::encodeName(m_dossier->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_execution).constData(), 0755), 0);
    QCOMPARE(::chmod(chemin.constData(), 0777), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Another user sends a valid message; 1 if the app took it.
        if (::setuid(kPersonne) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse {};
        adresse.sun_family = AF_UNIX;
        qstrncpy(adresse.sun_path, chemin.constData(), sizeof adresse.sun_path);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0)
            ::_exit(4);
        const char message[] = "VEL2\0\0\0\x01"
                               "1";
        (void)!::write(fd, message, 9);
        char reponse = 0;
        ::_exit(::read(fd, &reponse, 1) == 1 && reponse == 'k' ? 1 : 0);
    }
    QCOMPARE(attendFils(pid), 0);
    QCOMPARE(spy.count(), 0);
}

void TestInstanceUnique::clientRefuseUnAutreUtilisateur()
{
    if (::getuid() != 0)
        QSKIP("root only: the peer must run as another user");
    // Another user's socket, moved into the private folder (as if planted there): the files are
    // not written to it.
    QTemporaryDir ouvert;
    QCOMPARE(::chmod(QFile::encodeName(ouvert.path()).constData(), 0777), 0);
    const QString chez = ouvert.filePath(QStringLiteral("s"));
    int tube[2];
    QCOMPARE(::pipe(tube), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setuid(kPersonne) != 0)
            ::_exit(3);
        const int fd = socketLie(chez, true);
        (void)!::write(tube[1], "p", 1);
        const int client = fd < 0 ? -1 : ::accept(fd, nullptr, nullptr);
        char octet = 0;
        const ssize_t lus = client < 0 ? -1 : ::read(client, &octet, 1); // 0 when closed unread
        ::_exit(lus == 0 ? 0 : 1);
    }
    char pret = 0;
    QCOMPARE(::read(tube[0], &pret, 1), ssize_t(1));
    QCOMPARE(::rename(QFile::encodeName(chez).constData(),
                      QFile::encodeName(InstanceUnique::cheminSocket()).constData()),
             0);
    QVERIFY(!InstanceUnique::transmet({ ecrit(QStringLiteral("e.ino")) }, false, 2000));
    QCOMPARE(attendFils(pid), 0);
    ::close(tube[0]);
    ::close(tube[1]);
}

QTEST_GUILESS_MAIN(TestInstanceUnique)
#include "tst_instanceunique.moc"
