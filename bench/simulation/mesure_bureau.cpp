// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop against the headless command on the same run: the example line follower on the
// default track, jack pulled at 0.5 s, until "Obstacle !" at the end of the first line.
// - velorin-cli: simulated over wall time, best of three (its own last line).
// - the desktop (main window, default arrangement) at "Maximum" after "Nouveau départ": the same,
//   best of three, in turns with the command's runs.
// - the desktop at x1, robot driving: CPU time of this process and of the firmware's over 20 s of
//   wall time (--x1 S to change it), with every window shown, then (--detail) with each window
//   hidden in turn, which tells where the cost lies.
// Options: --x1 S, --detail, --sans-maximum (x1 only), --sans-fenetres (x1 with every window
// hidden), --pid (prints this process's id and waits
// 3 s before each x1 measure, for a profiler to attach).
// Runs on the display given by QT_QPA_PLATFORM / DISPLAY (offscreen when none is set).

#include "cadencesimulation.h"
#include "esp32backend.h"
#include "mainwindow.h"
#include "modele.h"
#include "parametres.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineF>
#include <QLoggingCategory>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr qint64 ms = BoucleSimulation::nsParMs;

// CPU time [s] of this process.
double cpuProcessus()
{
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// CPU time [s] of this process's running children (the firmware).
double cpuEnfants()
{
    double total = 0.0;
    const long tick = sysconf(_SC_CLK_TCK);
    const QDir taches(QStringLiteral("/proc/self/task"));
    for (const QString &tache : taches.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(taches.filePath(tache + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : f.readAll().split(' ')) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray ligne = stat.readAll();
            const QList<QByteArray> champs = ligne.mid(ligne.lastIndexOf(')') + 2).split(' ');
            if (champs.size() > 13)
                total += double(champs[11].toLongLong() + champs[12].toLongLong()) / double(tick);
        }
    }
    return total;
}

// Simulated over wall time of one velorin-cli run, 0 on failure.
double rapportCli()
{
    QProcess p;
    p.start(QStringLiteral(VELORIN_CLI),
            { QStringLiteral(FIRMWARE_SUIVEUR), "--robot", QStringLiteral(ZORVELLE_SUIVEUR), "--pull-jack",
              "500ms", "--expect-text", "Obstacle !", "--timeout", "150s" });
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return 0.0;
    // Its summary line ends with "rapport 5.3x".
    const QString sortie = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rapport ([0-9.]+)x")).match(sortie);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

struct Bureau
{
    Bureau()
    {
        w.show();
        w.dispositionParDefaut();
        w.ouvrirFichier(QStringLiteral(ZORVELLE_SUIVEUR));
        w.ouvrirFichier(QStringLiteral(FIRMWARE_SUIVEUR));
        QObject::connect(w.modele().backend, &Esp32Backend::uartTx, &w, [this](int uart, char c) {
            if (uart != 0)
                return;
            serie.append(c);
            if (serie.endsWith("Obstacle !"))
                fini = true;
        });
    }
    QAction *action(const char *nom) { return w.findChild<QAction *>(QString::fromLatin1(nom)); }
    // A real event loop: processEvents(flags, ms) never sleeps, it would measure its own spinning.
    void attends(int ms)
    {
        QEventLoop boucle;
        QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
        boucle.exec();
    }

    MainWindow w;
    QByteArray serie;
    bool fini = false;
};

// Simulated over wall time at "Maximum" after "Nouveau départ", until "Obstacle !".
double rapportBureau(Bureau &b)
{
    b.action("action_Vitesse_Maximum")->trigger();
    b.action("action_Nouveau_depart")->trigger();
    BoucleSimulation *boucle = b.w.cadence().boucleSimulation();
    const qint64 debut = boucle->maintenantNs();
    boucle->planifie(debut + 500 * ms, [&b] { b.action("action_Tirer_le_jack")->trigger(); });
    QElapsedTimer mur;
    mur.start();
    b.fini = false;
    QEventLoop attente;
    QTimer veille; // the end of the run or the timeouts, looked at 20 times a second
    QObject::connect(&veille, &QTimer::timeout, &attente, [&] {
        if (b.fini || boucle->maintenantNs() - debut >= 150'000 * ms || mur.elapsed() >= 300000)
            attente.quit();
    });
    veille.start(50);
    attente.exec();
    if (!b.fini)
        std::printf("bureau : \"Obstacle !\" non vu\n");
    return double(boucle->maintenantNs() - debut) / double(mur.nsecsElapsed());
}

struct Cpu
{
    double simulateur = 0.0; // [fraction of a core]
    double firmware = 0.0;
    double parcoursMm = 0.0; // the robot's way meanwhile, straight from start to end
    double passages = 0.0; // hand-offs to the firmware per wall second
};

// x1 on the wall clock, the robot driving: what the simulator costs while a student watches.
// `caches`: the content windows whose sub-windows are hidden ("Nouveau départ" shows the track).
Cpu cpuX1(Bureau &b, double secondes, bool pid, const QStringList &caches = {})
{
    b.action("action_Vitesse_x1")->trigger();
    b.action("action_Nouveau_depart")->trigger();
    for (QMdiSubWindow *s : b.w.findChildren<QMdiSubWindow *>())
        s->setVisible(!s->widget() || !caches.contains(s->widget()->objectName()));
    b.attends(600); // the firmware boots and says it is ready
    b.action("action_Tirer_le_jack")->trigger();
    b.attends(pid ? 3000 : 1000);
    const Modele &m = b.w.modele();
    const QPointF depart(m.xm, m.ym);
    const BoucleSimulation::Mesures &chiffres = b.w.cadence().boucleSimulation()->mesures();
    const qint64 passages0 = chiffres.passages;
    const double cpu0 = cpuProcessus();
    const double invite0 = cpuEnfants();
    QElapsedTimer mur;
    mur.start();
    b.attends(int(secondes * 1000));
    const double murS = mur.nsecsElapsed() / 1e9;
    return { (cpuProcessus() - cpu0) / murS, (cpuEnfants() - invite0) / murS,
             QLineF(depart, QPointF(m.xm, m.ym)).length(), double(chiffres.passages - passages0) / murS };
}

void afficheX1(const char *quoi, const Cpu &c, double secondes)
{
    std::printf("x1 %-28s simulateur %5.1f %% d'un cœur, firmware %4.1f %%, total %5.1f %% (sur %.0f s, %.0f "
                "passages/s, robot à %.0f mm de son point de départ)\n",
                quoi, 100.0 * c.simulateur, 100.0 * c.firmware, 100.0 * (c.simulateur + c.firmware), secondes,
                c.passages, c.parcoursMm);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool detail = args.contains(QStringLiteral("--detail"));
    const bool maximum = !args.contains(QStringLiteral("--sans-maximum"));
    const bool pid = args.contains(QStringLiteral("--pid"));
    double secondes = 20.0;
    if (const int i = args.indexOf(QStringLiteral("--x1")); i >= 0 && i + 1 < args.size())
        secondes = qMax(1.0, args.at(i + 1).toDouble());
    if (pid)
        std::printf("pid %lld\n", qint64(getpid()));
    QTemporaryDir reglages;
    definirDossierIni(reglages.path());

    Bureau b;
    if (!b.w.cadence().active()) {
        std::printf("bibliothèque de l'émulateur sans temps simulé\n");
        return 1;
    }
    // Best of three each, in turns: other programs on the machine only ever slow them down, and
    // alternating exposes both to the same load.
    double cli = 0.0;
    double bureau = 0.0;
    for (int k = 0; maximum && k < 3; ++k) {
        cli = qMax(cli, rapportCli());
        bureau = qMax(bureau, rapportBureau(b));
    }
    if (maximum && cli <= 0.0) {
        std::printf("velorin-cli a échoué\n");
        return 1;
    }
    const QStringList toutes
        = { "FenetreCarteMicro", "FenetreOscillos", "FenetreTerminal", "Zorvel", "FenetrePiste" };
    if (args.contains(QStringLiteral("--sans-fenetres")))
        afficheX1("aucune fenêtre", cpuX1(b, secondes, pid, toutes), secondes);
    else
        afficheX1("toutes fenêtres", cpuX1(b, secondes, pid), secondes);
    if (detail) {
        for (const QString &nom : toutes)
            afficheX1(qPrintable(QStringLiteral("sans ") + nom), cpuX1(b, secondes, pid, { nom }), secondes);
        afficheX1("aucune fenêtre", cpuX1(b, secondes, pid, toutes), secondes);
    }
    b.w.modele().shutdownEsp32();
    if (maximum)
        std::printf("Maximum : bureau x%.1f, velorin-cli x%.1f (meilleures de 3), rapport %.2f\n", bureau,
                    cli, bureau / cli);
    return 0;
}
