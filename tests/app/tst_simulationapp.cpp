#include "cadencesimulation.h"
#include "esp32backend.h"
#include "mainwindow.h"
#include "modele.h"
#include "moteurcnx.h"
#include "parametres.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The desktop on the simulation loop: the "Simulation" menu, the status field, and the same
// trajectory as the headless command.
class TestSimulationApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void menuSimulation();
    void trajectoireCommeLaCommande();

private:
    QTemporaryDir dossier;
};

void TestSimulationApp::initTestCase()
{
    QVERIFY(dossier.isValid());
    definirDossierIni(dossier.path());
}

void TestSimulationApp::cleanupTestCase()
{
    definirDossierIni(QString());
}

void TestSimulationApp::menuSimulation()
{
    QStringList vitesses;
    {
        MainWindow w;
        if (!w.cadence().active())
            QSKIP("emulator library without simulated time");
        QStringList menus;
        for (QAction *a : w.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"&Fichier", "Fe&nêtres", "&Simulation", "&Aide"}));
        QMenu *menu = w.findChild<QMenu *>("menuSimulation");
        QAction *pause = w.findChild<QAction *>("action_Pause");
        QVERIFY(menu && pause);
        QCOMPARE(pause->shortcut(), QKeySequence(Qt::Key_Space));
        QList<QAction *> choix;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator() && a != pause) {
                choix << a;
                vitesses << a->text();
            }
        }
        QCOMPARE(vitesses, (QStringList{"x0.1", "x0.25", "x0.5", "x1", "x2", "x5", "x10", "Maximum"}));
        QVERIFY(w.findChild<QAction *>("action_Vitesse_x1")->isChecked());
        QCOMPARE(w.cadence().vitesse(), 1.0);

        w.findChild<QAction *>("action_Vitesse_x5")->trigger();
        QCOMPARE(w.cadence().vitesse(), 5.0);
        int cochees = 0;
        for (QAction *a : std::as_const(choix))
            cochees += a->isChecked() ? 1 : 0;
        QCOMPARE(cochees, 1);

        pause->trigger();
        QVERIFY(w.cadence().enPause());
        auto *etat = w.statusBar()->findChild<QLabel *>("etatSimulation");
        QVERIFY(etat);
        QCOMPARE(etat->text(), QStringLiteral("t = 0.000 s   en pause"));
        pause->trigger();
        QVERIFY(!w.cadence().enPause());
        QCOMPARE(etat->text(), QStringLiteral("t = 0.000 s   x5"));
    }
    // Remembered for the next start; the pause is not.
    MainWindow w2;
    QVERIFY(w2.findChild<QAction *>("action_Vitesse_x5")->isChecked());
    QCOMPARE(w2.cadence().vitesse(), 5.0);
    QVERIFY(!w2.cadence().enPause());
    w2.findChild<QAction *>("action_Vitesse_Maximum")->trigger();
    MainWindow w3;
    QCOMPARE(w3.cadence().vitesse(), CadenceSimulation::maximum);
}

namespace {

QByteArray nombre(double v)
{
    return QByteArray::number(v, 'f', 3);
}

// Busy loops that hold the cores while they live.
class Charge
{
public:
    explicit Charge(int n)
    {
        for (int i = 0; i < n; ++i) {
            fils.emplace_back([this] {
                volatile unsigned long long x = 0;
                while (!fin.load(std::memory_order_relaxed))
                    x = x + 1;
            });
        }
    }
    ~Charge()
    {
        fin = true;
        for (std::thread &f : fils)
            f.join();
    }

private:
    std::atomic<bool> fin{false};
    std::vector<std::thread> fils;
};

} // namespace

// The line follower in the app at "Maximum", with three busy loops on the machine, follows the
// same trajectory, row for row, as velorin-cli for the same track, robot, pose and jack instant.
void TestSimulationApp::trajectoireCommeLaCommande()
{
#if !defined(FIRMWARE_SUIVEUR) || !defined(VELORIN_CLI)
    QSKIP("line follower or velorin-cli not built");
#else
    constexpr qint64 ms = BoucleSimulation::nsParMs;
    constexpr qint64 dureeNs = 20'000 * ms;
    const QString piste = dossier.filePath(QStringLiteral("piste.pis"));
    QFile::remove(piste);
    QVERIFY(QFile::copy(QStringLiteral(":/piste001.pis"), piste));
    const QString cli = dossier.filePath(QStringLiteral("cli.csv"));
    const QString place = QStringLiteral("-4000,4200,0");

    Charge charge(3);

    QProcess commande;
    commande.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    commande.start(QStringLiteral(VELORIN_CLI),
                   {QStringLiteral(FIRMWARE_SUIVEUR), "--robot", QStringLiteral(ZORVELLE_SUIVEUR), "--track", piste,
                    "--place", place, "--pull-jack", "500ms", "--timeout", "20s", "--trajectory", cli});
    QVERIFY(commande.waitForFinished(120000));
    QCOMPARE(commande.exitCode(), 0);
    QFile fichier(cli);
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QList<QByteArray> attendu = fichier.readAll().split('\n');
    attendu.removeFirst();  // header
    if (!attendu.isEmpty() && attendu.last().isEmpty())
        attendu.removeLast();
    QVERIFY(attendu.size() >= 990);

    MainWindow w;
    if (!w.cadence().active())
        QSKIP("emulator library without simulated time");
    w.show();
    Modele &m = w.modele();
    w.ouvrirFichier(piste);
    w.ouvrirFichier(QStringLiteral(ZORVELLE_SUIVEUR));
    w.ouvrirFichier(QStringLiteral(FIRMWARE_SUIVEUR));
    m.zorvelSurPiste(-4000.0, 4200.0, 0.0);
    m.metJack(true);
    w.findChild<QAction *>("action_Vitesse_Maximum")->trigger();
    BoucleSimulation *boucle = w.cadence().boucleSimulation();
    boucle->planifie(500 * ms, [&m] { m.retireJack(true); });
    QList<QByteArray> lignes;
    connect(boucle, &BoucleSimulation::pasPhysique, this, [&](qint64 t) {
        if (t > dureeNs)
            return;
        const double ecart = m.piste.distanceScotch(m.xm + 120.0 * m.cosTheta, m.ym + 120.0 * m.sinTheta);
        QByteArray ligne = nombre(t / 1e9) + ',' + nombre(m.xm) + ',' + nombre(m.ym) + ','
            + nombre(m.theta * 180.0 / M_PI) + ',' + nombre(m.moteurG->vitesse) + ','
            + nombre(m.moteurD->vitesse) + ',';
        if (ecart < 1e19)
            ligne += nombre(ecart);
        lignes.append(ligne);
    });
    // Switched on as a student would.
    auto *power = w.findChild<QAbstractButton *>("boutonPower");
    QVERIFY(power);
    power->click();
    QVERIFY(m.alimente);
    QTRY_VERIFY_WITH_TIMEOUT(w.cadence().maintenantNs() >= dureeNs, 120000);
    w.findChild<QAction *>("action_Pause")->trigger();

    QCOMPARE(lignes.size(), attendu.size());
    for (qsizetype i = 0; i < lignes.size(); ++i)
        QCOMPARE(lignes.at(i), attendu.at(i));
    // The robot did follow the line in that time.
    QVERIFY(std::hypot(m.xm + 4000.0, m.ym - 4200.0) > 1000.0);
    m.shutdownEsp32();
#endif
}

QTEST_MAIN(TestSimulationApp)
#include "tst_simulationapp.moc"
