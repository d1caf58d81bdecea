// SPDX-License-Identifier: GPL-3.0-or-later
#include "cadencesimulation.h"
#include "mainwindow.h"
#include "parametres.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The desktop against firmwares that try to hang, flood, spoof or escape: while each one runs
// the window keeps answering, then it closes promptly and leaves nothing behind.
class TestFenetreHostiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void contenu_data();
    void contenu();

private:
    QTemporaryDir reglages;
};

namespace {

using Horloge = std::chrono::steady_clock;

// From a thread of its own, posts a queued call to the interface thread, waits until it ran,
// and keeps the longest wait.
class Sonde
{
public:
    explicit Sonde(QObject *cible)
        : fil([this, cible] { boucle(cible); })
    { }
    ~Sonde() { arrete(); }

    // Stops probing; the longest wait [ms], a call still waiting counted so far.
    qint64 arrete()
    {
        fin = true;
        if (fil.joinable())
            fil.join();
        return pire;
    }
    int appels() const { return nombre; }

private:
    void boucle(QObject *cible)
    {
        while (!fin) {
            auto fait = std::make_shared<std::atomic<bool>>(false);
            const Horloge::time_point depart = Horloge::now();
            QMetaObject::invokeMethod(
                cible, [fait] { *fait = true; }, Qt::QueuedConnection);
            while (!*fait && !fin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto attente
                = std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - depart);
            pire = std::max<qint64>(pire, attente.count());
            ++nombre;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> fin { false };
    std::atomic<qint64> pire { 0 };
    std::atomic<int> nombre { 0 };
    std::thread fil;
};

// Processes whose environment carries `marque`, this one excepted: what a run left behind.
QStringList survivants(const QByteArray &marque)
{
    QStringList restes;
    const QString moi = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
        if (pid != moi && f.open(QIODevice::ReadOnly) && f.readAll().contains(marque))
            restes << pid;
    }
    return restes;
}

QString contenuDe(const QString &dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ');
}

// An environment variable set for a scope.
class Variable
{
public:
    Variable(const char *nom, const QByteArray &valeur)
        : nom(nom)
        , avant(qgetenv(nom))
        , existait(qEnvironmentVariableIsSet(nom))
    {
        qputenv(nom, valeur);
    }
    ~Variable()
    {
        if (existait)
            qputenv(nom, avant);
        else
            qunsetenv(nom);
    }

private:
    const char *nom;
    QByteArray avant;
    bool existait;
};

} // namespace

void TestFenetreHostiles::initTestCase()
{
    QVERIFY(reglages.isValid());
    definirDossierIni(reglages.path());
}

void TestFenetreHostiles::cleanupTestCase()
{
    definirDossierIni(QString());
}

void TestFenetreHostiles::contenu_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("message"); // shown by the terminal
    QTest::addColumn<int>("fois"); // that many times (boots) before closing

    const int plantages = 6; // a firmware that crashes at every boot: a few reboots
    const QString interdit = QStringLiteral("appel systeme interdit au firmware: ");
    QTest::newRow("fork puis boucle") << "fork_loop" << interdit + "clone" << plantages;
    QTest::newRow("fork de 10") << "fork_bomb" << interdit + "clone" << plantages;
    QTest::newRow("enfant setsid") << "setsid_child" << interdit + "clone" << plantages;
    QTest::newRow("anneau griffonne") << "ring_scribble"
                                      << "Velorin: memoire partagee corrompue par le firmware" << plantages;
    QTest::newRow("sortie usurpee") << "stdout_spoof"
                                    << "boucle" << 1;
    QTest::newRow("mmap partage 256 Mio") << "shared_mmap"
                                          << "mmap refuse" << 1;
    QTest::newRow("recursion sous grande pile") << "deep_recursion"
                                                << "StoreProhibited" << plantages;
    QTest::newRow("100 Mbaud") << "flood"
                               << "0123456789" << 1;
    QTest::newRow("usleep en boucle") << "usleep_loop"
                                      << "attend ou calcule hors de lui" << 1;
    QTest::newRow("/bin/sh") << "shell" << interdit + "execve" << plantages;
    QTest::newRow("kill(getppid())") << "kill_parent" << interdit + "kill" << plantages;
    QTest::newRow("setpgid puis kill(0)") << "setpgid_kill" << interdit + "setpgid" << plantages;
    QTest::newRow("fopen dans HOME") << "fopen_home" << interdit + "openat" << plantages;
}

void TestFenetreHostiles::contenu()
{
#ifndef HOSTILES
    QSKIP("hostile firmwares not built");
#else
    QFETCH(QString, cas);
    QFETCH(QString, message);
    QFETCH(int, fois);
    QTemporaryDir temp;
    QTemporaryDir maison;
    QVERIFY(temp.isValid() && maison.isValid());
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const Variable marque("VELORIN_HOSTILE", uuid);
    const Variable tmpdir("TMPDIR", temp.path().toUtf8());
    const Variable home("HOME", maison.path().toUtf8());

    auto w = std::make_unique<MainWindow>();
    if (!w->cadence().active())
        QSKIP("emulator library without simulated time");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QPlainTextEdit *texte = nullptr;
    for (QMdiSubWindow *s : w->findChild<QMdiArea *>("mdiArea")->subWindowList()) {
        if (s->widget()->objectName() == "FenetreTerminal")
            texte = s->widget()->findChild<QPlainTextEdit *>("texte");
    }
    QVERIFY(texte);

    QObject cible;
    Sonde sonde(&cible);
    w->ouvrirFichier(QStringLiteral(HOSTILES "/hostile_%1.flash.bin").arg(cas), true);
    QTRY_VERIFY2_WITH_TIMEOUT(texte->toPlainText().count(message) >= fois,
                              qPrintable(texte->toPlainText().right(1500)), 60000);
    // Then a second of board time more: the window still follows.
    const qint64 vu = w->cadence().maintenantNs();
    QTRY_VERIFY_WITH_TIMEOUT(w->cadence().maintenantNs() >= vu + 1'000'000'000, 60000);
    const qint64 pireMs = sonde.arrete();
    QVERIFY2(pireMs < 1000,
             qPrintable(QStringLiteral("%1 ms sans reponse (%2 appels)").arg(pireMs).arg(sonde.appels())));

    QElapsedTimer fermeture;
    fermeture.start();
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
    w.reset();
    const qint64 fermetureMs = fermeture.elapsed();
    QVERIFY2(fermetureMs < 2000, qPrintable(QStringLiteral("fermee en %1 ms").arg(fermetureMs)));

    QVERIFY2(survivants(uuid).isEmpty(), qPrintable(survivants(uuid).join(' ')));
    QVERIFY2(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             qPrintable(contenuDe(temp.path())));
    QVERIFY2(QDir(maison.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             qPrintable(contenuDe(maison.path())));
    qInfo("%s: pire attente %lld ms, fermeture %lld ms", qPrintable(cas), pireMs, fermetureMs);
#endif
}

QTEST_MAIN(TestFenetreHostiles)
#include "tst_fenetrehostiles.moc"
