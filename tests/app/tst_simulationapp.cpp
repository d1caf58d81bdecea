// SPDX-License-Identifier: GPL-3.0-or-later
#include "cadencesimulation.h"
#include "esp32backend.h"
#include "mainwindow.h"
#include "modele.h"
#include "moteurcnx.h"
#include "parametres.h"
#include "runscore.h"
#include "suivicourse.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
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
    void enregistrerLesSignaux_data();
    void enregistrerLesSignaux();
    void nouveauDepart();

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
        QCOMPARE(menus, (QStringList { "&Fichier", "Fe&nêtres", "&Simulation", "&Aide" }));
        QMenu *menu = w.findChild<QMenu *>("menuSimulation");
        QAction *pause = w.findChild<QAction *>("action_Pause");
        QVERIFY(menu && pause);
        QCOMPARE(pause->shortcut(), QKeySequence(Qt::Key_Space));
        QList<QAction *> choix;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator() && a != pause && a->objectName().startsWith(QLatin1String("action_Vitesse"))) {
                choix << a;
                vitesses << a->text();
            }
        }
        QCOMPARE(vitesses, (QStringList { "x0.1", "x0.25", "x0.5", "x1", "x2", "x5", "x10", "Maximum" }));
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

        // Space pauses from the windows, but is a character to send in the terminal.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *carte = w.findChild<QWidget *>("FenetreCarteMicro");
        carte->activateWindow();
        carte->setFocus();
        QTest::keyClick(carte, Qt::Key_Space);
        QVERIFY(w.cadence().enPause());
        QTest::keyClick(carte, Qt::Key_Space);
        QVERIFY(!w.cadence().enPause());
        QWidget *texte = w.findChild<QWidget *>("FenetreTerminal")->findChild<QWidget *>("texte");
        QSignalSpy saisis(texte, SIGNAL(caracteresSaisis(QByteArray)));
        texte->setFocus();
        QTest::keyClick(texte, Qt::Key_Space);
        QVERIFY(!w.cadence().enPause());
        QCOMPARE(saisis.count(), 1);
        QCOMPARE(saisis.first().first().toByteArray(), QByteArray(" "));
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
    std::atomic<bool> fin { false };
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
    constexpr qint64 dureeNs = 100'000 * ms;
    const QString piste = dossier.filePath(QStringLiteral("piste.pis"));
    QFile::remove(piste);
    QVERIFY(QFile::copy(QStringLiteral(":/piste001.pis"), piste));
    const QString cli = dossier.filePath(QStringLiteral("cli.csv"));
    const QString rapport = dossier.filePath(QStringLiteral("cli.json"));
    const QString place = QStringLiteral("-4000,4200,0");

    Charge charge(3);

    QProcess commande;
    commande.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    commande.start(QStringLiteral(VELORIN_CLI),
                   { QStringLiteral(FIRMWARE_SUIVEUR), "--robot", QStringLiteral(ZORVELLE_SUIVEUR), "--track",
                     piste, "--place", place, "--pull-jack", "500ms", "--timeout", "100s", "--trajectory",
                     cli, "--report", rapport });
    QVERIFY(commande.waitForFinished(120000));
    QCOMPARE(commande.exitCode(), 0);
    QFile fichier(cli);
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QList<QByteArray> attendu = fichier.readAll().split('\n');
    attendu.removeFirst(); // header
    if (!attendu.isEmpty() && attendu.last().isEmpty())
        attendu.removeLast();
    QVERIFY(attendu.size() >= 4990);
    QFile fichierRapport(rapport);
    QVERIFY(fichierRapport.open(QIODevice::ReadOnly));
    const QJsonObject scores = QJsonDocument::fromJson(fichierRapport.readAll()).object();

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
    // Paused as by the user, at the command's time limit.
    boucle->planifie(dureeNs, [&w] { w.findChild<QAction *>("action_Pause")->trigger(); });
    QList<QByteArray> lignes;
    connect(boucle, &BoucleSimulation::pasPhysique, this, [&](qint64 t) {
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
    QTRY_VERIFY_WITH_TIMEOUT(w.cadence().enPause(), 240000);
    QCOMPARE(w.cadence().maintenantNs(), dureeNs);

    QCOMPARE(lignes.size(), attendu.size());
    qInfo() << "rows" << lignes.size();
    for (qsizetype i = 0; i < lignes.size(); ++i)
        QCOMPARE(lignes.at(i), attendu.at(i));
    // The robot did follow the line in that time.
    QVERIFY(std::hypot(m.xm + 4000.0, m.ym - 4200.0) > 1000.0);

    // The run's figures, as the track window shows them, against the command's on the same run:
    // its limit switch time, and the scores of its trajectory up to the finish.
    const SuiviCourse &suivi = w.suiviCourse();
    const RunScore app = suivi.score();
    const double arrivee = scores.value("limit_switch_first_closed_s").toDouble();
    QCOMPARE(app.limitSwitchS, arrivee);
    QCOMPARE(suivi.jackRetireNs(), 520 * ms); // the first step with the jack out
    QCOMPARE(suivi.tempsArriveeS(), arrivee - 0.52);
    RunScorer scoreCommande(m.piste);
    double ecartMax = 0;
    for (const QByteArray &ligne : std::as_const(attendu)) {
        const QList<QByteArray> c = ligne.split(',');
        RunSample e;
        e.t = c[0].toDouble();
        e.x = c[1].toDouble();
        e.y = c[2].toDouble();
        e.heading = c[3].toDouble() * M_PI / 180.0;
        e.frontX = e.x + SuiviCourse::avantMm * std::cos(e.heading);
        e.frontY = e.y + SuiviCourse::avantMm * std::sin(e.heading);
        e.tapeSeen = true;
        e.limitSwitch = e.t >= arrivee - 1e-9;
        scoreCommande.add(e);
        if (e.t <= arrivee && !c[6].isEmpty())
            ecartMax = qMax(ecartMax, c[6].toDouble());
    }
    const RunScore parCommande = scoreCommande.score();
    qInfo() << "app:" << app.summary() << "command:" << parCommande.summary() << "largest distance to tape"
            << ecartMax;
    QCOMPARE(app.limitSwitchS, parCommande.limitSwitchS);
    QCOMPARE(app.markersCrossed, parCommande.markersCrossed);
    QVERIFY(app.markersCrossed >= 1);
    QVERIFY(qAbs(app.distanceMm - parCommande.distanceMm) < 1.0); // the trajectory file has 3 decimals
    QVERIFY(app.distanceMm > 50000.0);
    QVERIFY(qAbs(app.maxDeviationMm - parCommande.maxDeviationMm) < 0.01);
    QVERIFY(qAbs(app.maxDeviationMm - ecartMax) < 0.5);

    // What the panel says.
    QTest::qWait(150);
    const auto texte = [&w](const char *nom) {
        return w.findChild<QLabel *>(nom)->text();
    };
    const QLocale l;
    QCOMPARE(texte("labelArrivee"), QStringLiteral("Arrivée : %1 s").arg(l.toString(arrivee - 0.52, 'f', 2)));
    // The chronometer stopped at the arrival.
    QCOMPARE(texte("labelTempsCourse"),
             QStringLiteral("Course : %1 s").arg(l.toString(arrivee - 0.52, 'f', 2)));
    // Digits only: a group separator would read as a decimal one ("54,663 mm").
    QCOMPARE(texte("labelDistance"),
             QStringLiteral("Distance : %1 mm").arg(QString::number(app.distanceMm, 'f', 0)));
    QCOMPARE(texte("labelReperes"), QStringLiteral("Repères : %1").arg(app.markersCrossed));
    QVERIFY(texte("labelEcart")
                .endsWith(QStringLiteral("(max %1 mm)").arg(l.toString(app.maxDeviationMm, 'f', 1))));

    // "Fichier > Exporter le parcours...": the run's path over the track.
    QStringList boites;
    w.avertissement = [&boites](const QString &t) { boites << t; };
    w.choixFichierParcours = [this](const QString &) { return dossier.filePath(QStringLiteral("parcours")); };
    QAction *exporte = w.findChild<QAction *>("action_Exporter_parcours");
    QVERIFY(exporte);
    exporte->trigger();
    QVERIFY(boites.isEmpty());
    const QImage image(dossier.filePath(QStringLiteral("parcours.png")));
    QVERIFY(image.width() >= 600 && image.height() >= 700);

    // "Nouveau départ" starts a new run: the panel is back to zero, the jack in, no path to export.
    w.findChild<QAbstractButton *>("toolButtonDepart")->click();
    QCOMPARE(suivi.echantillons(), 0);
    QCOMPARE(texte("labelArrivee"), QStringLiteral("Arrivée : —"));
    QCOMPARE(texte("labelDistance"), QStringLiteral("Distance : 0 mm"));
    exporte->trigger();
    QCOMPARE(boites.size(), 1);
    QVERIFY2(boites.first().startsWith(QStringLiteral("Aucune course")), qPrintable(boites.first()));
    m.shutdownEsp32();
#endif
}

void TestSimulationApp::enregistrerLesSignaux_data()
{
    QTest::addColumn<QString>("choix"); // what the file chooser answers, in the test folder
    QTest::addColumn<QString>("fichier"); // what gets written, empty for nothing
    QTest::addColumn<bool>("boite");
    QTest::newRow("sans extension") << "signaux"
                                    << "signaux.vcd" << false;
    QTest::newRow("avec extension") << "essai.vcd"
                                    << "essai.vcd" << false;
    QTest::newRow("annule") << ""
                            << "" << false;
    QTest::newRow("dossier absent") << "absent/signaux.vcd"
                                    << "" << true;
}

// "Fichier > Enregistrer les signaux...": checked, records the board's signals to a VCD file in
// simulated time (here the echo firmware answering what is typed); checked again, stops.
void TestSimulationApp::enregistrerLesSignaux()
{
#if !defined(FIRMWARE_ECHO)
    QSKIP("echo firmware not built");
#else
    QFETCH(QString, choix);
    QFETCH(QString, fichier);
    QFETCH(bool, boite);
    MainWindow w;
    QStringList boites;
    w.avertissement = [&boites](const QString &texte) {
        boites << texte;
    };
    w.choixFichierVcd = [&](const QString &) {
        return choix.isEmpty() ? choix : dossier.filePath(choix);
    };
    w.show();
    QAction *action = w.findChild<QAction *>("action_Enregistrer_signaux");
    QVERIFY(action && action->isCheckable());
    QCOMPARE(action->text(), QStringLiteral("&Enregistrer les signaux..."));
    w.ouvrirFichier(QStringLiteral(FIRMWARE_ECHO));
    action->trigger();
    QCOMPARE(boites.size(), boite ? 1 : 0);
    if (fichier.isEmpty()) {
        QVERIFY(!action->isChecked());
        if (boite)
            QVERIFY2(boites.first().contains("absent"), qPrintable(boites.first()));
        return;
    }
    QVERIFY(action->isChecked());
    // Written beside its name, renamed over it when the recording stops.
    const QString chemin = dossier.filePath(fichier);

    w.findChild<QAbstractButton *>("boutonPower")->click();
    QWidget *terminal = w.findChild<QWidget *>("FenetreTerminal");
    auto *texte = terminal->findChild<QPlainTextEdit *>("texte");
    QTRY_VERIFY_WITH_TIMEOUT(w.cadence().maintenantNs() > 300'000'000, 10000);
    texte->setFocus();
    QTest::keyClicks(texte, "ok");
    const qint64 tape = w.cadence().maintenantNs();
    // Echoed by the firmware, then a little more.
    QTRY_VERIFY_WITH_TIMEOUT(texte->toPlainText().contains("ok"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.cadence().maintenantNs() > tape + 100'000'000, 10000);
    action->trigger();
    QVERIFY(!action->isChecked());
    QVERIFY(boites.isEmpty());
    QVERIFY(w.statusBar()->currentMessage().contains(fichier));
    const qint64 fin = w.cadence().maintenantNs();

    QFile vcd(chemin);
    QVERIFY(vcd.open(QIODevice::ReadOnly));
    const QByteArray contenu = vcd.readAll();
    const qsizetype debut = contenu.indexOf("$enddefinitions");
    QVERIFY(debut > 0);
    QVERIFY(contenu.contains("$scope module uart0 $end"));
    // Both ways of UART0: "ok" typed and echoed (0x6f 0x6b), after the boot messages.
    const QByteArray changements = contenu.mid(debut);
    const auto id = [&contenu](const char *nom) {
        const QRegularExpression forme(
            QStringLiteral("\\$var wire 8 (\\S+) %1 \\$end").arg(QLatin1String(nom)));
        return forme.match(QString::fromLatin1(contenu)).captured(1).toLatin1();
    };
    const QByteArray rx = id("rx");
    const QByteArray tx = id("tx");
    QVERIFY(!rx.isEmpty() && !tx.isEmpty());
    for (const QByteArray &fil : { rx, tx }) {
        QVERIFY2(changements.contains("b1101111 " + fil + '\n'), fil.constData());
        QVERIFY2(changements.contains("b1101011 " + fil + '\n'), fil.constData());
    }
    // Stamped in simulated time, up to where the recording stopped.
    const QList<QByteArray> lignes = changements.trimmed().split('\n');
    QVERIFY(lignes.last().startsWith('#'));
    const qint64 dernier = lignes.last().mid(1).toLongLong();
    QVERIFY2(dernier > tape && dernier <= fin, lignes.last().constData());
    // Nothing more once stopped.
    QTest::qWait(200);
    QCOMPARE(QFileInfo(chemin).size(), contenu.size());
    w.modele().shutdownEsp32();
#endif
}

// "Nouveau départ" then "Tirer le jack": a clean run in two gestures, from the first reference;
// a second "Nouveau départ" during the run brings everything back, the firmware included.
void TestSimulationApp::nouveauDepart()
{
#if !defined(FIRMWARE_SUIVEUR)
    QSKIP("line follower not built");
#else
    MainWindow w;
    if (!w.cadence().active())
        QSKIP("emulator library without simulated time");
    w.show();
    Modele &m = w.modele();
    const SuiviCourse &suivi = w.suiviCourse();
    w.ouvrirFichier(QStringLiteral(ZORVELLE_SUIVEUR));
    w.ouvrirFichier(QStringLiteral(FIRMWARE_SUIVEUR));
    w.findChild<QAction *>("action_Vitesse_Maximum")->trigger();
    const auto auDepart = [&m] {
        return qAbs(m.xm + 4000.0) < 1.0 && qAbs(m.ym - 4200.0) < 1.0;
    };
    for (int fois = 0; fois < 2; ++fois) {
        w.findChild<QAction *>("action_Nouveau_depart")->trigger();
        QVERIFY(m.alimente); // switched on: a firmware is loaded
        QVERIFY(auDepart());
        QCOMPARE(m.theta, 0.0);
        QVERIFY(m.jack.actionne);
        QCOMPARE(suivi.tempsCourseS(), 0.0);
        // The jack in, the firmware waits: the robot stays.
        const int avant = suivi.echantillons();
        QTRY_VERIFY_WITH_TIMEOUT(suivi.echantillons() > avant + 50, 30000);
        QVERIFY(auDepart());
        w.findChild<QAction *>("action_Tirer_le_jack")->trigger();
        QVERIFY(!m.jack.actionne);
        QTRY_VERIFY_WITH_TIMEOUT(suivi.tempsCourseS() > 2.0, 30000);
        QVERIFY(m.xm > -4000.0 + 50.0); // along the first line
    }
    m.shutdownEsp32();
#endif
}

QTEST_MAIN(TestSimulationApp)
#include "tst_simulationapp.moc"
