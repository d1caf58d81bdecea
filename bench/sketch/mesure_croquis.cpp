// SPDX-License-Identifier: GPL-3.0-or-later
// mesure_croquis [--lot N]: wall times from a sketch to a running board, as the app does it.
//  1. the blink example edited (one line) and saved with rebuild-on-save: until the board
//     prints the new line;
//  2. the unchanged sketch opened again: until the board prints again (no compiler);
//  3. N copies of the example with students' changes (one in ten broken) built and graded by
//     one velorin-cli command, with a cold cache, then again with a warm one.
#include "cadencesimulation.h"
#include "esp32backend.h"
#include "modele.h"
#include "suivicroquis.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

QByteArray lis(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ecris(const QString &chemin, const QByteArray &texte)
{
    QFile f(chemin); // in place, as most editors save
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(texte);
}

// The board: a model paced on simulated time like the app's, loading what the sketch gives.
struct Carte
{
    Modele modele;
    CadenceSimulation cadence { &modele };
    QByteArray sortie;

    Carte()
    {
        QObject::connect(modele.backend, &Esp32Backend::uartTxBytes, &cadence,
                         [this](int uart, const QByteArray &octets) {
                             if (uart == 0)
                                 sortie += octets;
                         });
    }
    void charge(const QString &firmware)
    {
        sortie.clear();
        modele.setFirmware(firmware);
        if (!modele.alimente)
            modele.startEsp32();
    }
    // Waits until the board printed `texte`; wall ms, or -1 after 30 s.
    bool attends(const QByteArray &texte)
    {
        QElapsedTimer t;
        t.start();
        while (!sortie.contains(texte) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return sortie.contains(texte);
    }
};

// CPU time of the ended child processes (the compiler) [ms].
double cpuEnfantsMs()
{
    rusage r {};
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
}

// One velorin-cli command grading the sketches; prints its figures.
void note(const char *cache, const QStringList &croquis)
{
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    cli.start(QStringLiteral(VELORIN_CLI),
              QStringList { QStringLiteral("--scenario"), QStringLiteral(EXEMPLES "/clignote/clignote.yaml") }
                  + croquis);
    cli.waitForFinished(-1);
    const double total = t.elapsed() / 1000.0;
    const QString sortie = QString::fromUtf8(cli.readAll());
    // "velorin-cli: compilation de N croquis en X s : ..."
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("compilation de (\\d+) croquis en ([0-9.]+) s")).match(sortie);
    const double compilation = m.hasMatch() ? m.captured(2).toDouble() : -1.0;
    const auto compte = [&sortie](const char *motif) {
        return int(sortie.count(
            QRegularExpression(QString::fromLatin1(motif), QRegularExpression::MultilineOption)));
    };
    std::printf(
        "lot de %lld croquis, cache %s : %.1f s en tout, dont compilation %.1f s (%.0f %%), code %d ; "
        "%d reussis, %d echoues, %d ne compilent pas\n",
        qsizetype(croquis.size()), cache, total, compilation,
        compilation > 0 ? 100.0 * compilation / total : 0.0, cli.exitCode(), compte("^\\S+ +REUSSI "),
        compte("^\\S+ +ECHOUE "), compte("^\\S+ +ERREUR .*ne compile pas: "));
    if (!m.hasMatch())
        std::printf("%s\n", qPrintable(sortie.right(2000)));
}

// A class's sketches: the blink example with the small changes students make; of every ten,
// one misses a semicolon (does not compile) and one waits too long in loop() (fails a step).
QStringList classe(const QTemporaryDir &travail, int n)
{
    const QByteArray modele = lis(QStringLiteral(EXEMPLES "/clignote/clignote.ino"));
    QStringList croquis;
    for (int i = 0; i < n; ++i) {
        const QString nom = QStringLiteral("eleve%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString dossier = travail.filePath(QStringLiteral("eleves/") + nom);
        QDir().mkpath(dossier);
        QByteArray texte = modele;
        texte.replace("LED2 suit BP1\")", "LED2 suit BP1 - " + nom.toUtf8() + "\")");
        if (i % 3 == 0)
            texte.replace("const int PIN_LED2 = 2;", "// LED rouge\nconst int PIN_LED2 = 2; // IO2");
        if (i % 4 == 1)
            texte.replace("digitalWrite(PIN_LED2, digitalRead(PIN_BP1));",
                          "int etat = digitalRead(PIN_BP1);\n    digitalWrite(PIN_LED2, etat);");
        if (i % 10 == 4)
            texte.replace("pinMode(PIN_LED2, OUTPUT);", "pinMode(PIN_LED2, OUTPUT)"); // broken
        if (i % 10 == 7)
            texte.replace("delay(5);", "delay(50);"); // LED2 follows BP1 too late
        ecris(dossier + QLatin1Char('/') + nom + QStringLiteral(".ino"), texte);
        croquis << dossier + QLatin1Char('/');
    }
    return croquis;
}

int lot(const QTemporaryDir &travail, int n)
{
    const QStringList croquis = classe(travail, n);
    note("froid", croquis);
    note("chaud", croquis);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir travail;
    qputenv("XDG_CACHE_HOME", travail.filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int n = args.contains(QStringLiteral("--lot"))
        ? args.value(args.indexOf(QStringLiteral("--lot")) + 1).toInt()
        : 30;

    const QString dossier = travail.filePath(QStringLiteral("clignote"));
    QDir().mkpath(dossier);
    const QString ino = dossier + QStringLiteral("/clignote.ino");
    QByteArray texte = lis(QStringLiteral(EXEMPLES "/clignote/clignote.ino"));
    ecris(ino, texte);

    Carte carte;
    SuiviCroquis suivi;
    suivi.setRecompilationAuto(true);
    QObject::connect(&suivi, &SuiviCroquis::firmwarePret, &carte.cadence,
                     [&carte](const QString &firmware) { carte.charge(firmware); });
    QElapsedTimer t;
    qint64 pretMs = -1;
    QObject::connect(&suivi, &SuiviCroquis::firmwarePret, &carte.cadence, [&] { pretMs = t.elapsed(); });
    t.start();
    suivi.ouvrir(dossier);
    if (!carte.attends("clignote: LED1")) {
        std::printf("le croquis ne tourne pas\n");
        return 1;
    }
    std::printf("premiere ouverture (compilation a froid) : %lld ms\n", t.elapsed());

    QList<double> enregistrement;
    for (int k = 1; k <= 5; ++k) {
        const QByteArray marque = "clignote v" + QByteArray::number(k);
        QByteArray nouveau = texte;
        nouveau.replace("clignote: LED1", marque + ": LED1");
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double cpu = cpuEnfantsMs();
        t.restart();
        ecris(ino, nouveau);
        if (!carte.attends(marque)) {
            std::printf("enregistrement %d : le nouveau code ne tourne pas\n", k);
            return 1;
        }
        enregistrement << double(t.elapsed());
        std::printf("enregistrement %d -> nouveau code sur la carte : %.0f ms (firmware pret a %lld ms, "
                    "CPU de la compilation %.0f ms)\n",
                    k, enregistrement.last(), pretMs, cpuEnfantsMs() - cpu);
    }
    std::printf("enregistrement -> carte : mediane %.0f ms (objectif 2000 ms)\n", mediane(enregistrement));

    QList<double> reouverture;
    for (int k = 0; k < 5; ++k) {
        carte.sortie.clear();
        t.restart();
        suivi.ouvrir(ino);
        if (!carte.attends("clignote v5")) {
            std::printf("reouverture : la carte ne tourne pas\n");
            return 1;
        }
        reouverture << double(t.nsecsElapsed()) / 1e6;
    }
    std::printf("reouverture sans changement -> carte qui tourne : mediane %.1f ms, firmware pret a %lld ms "
                "(objectif 100 ms)\n",
                mediane(reouverture), pretMs);
    carte.modele.shutdownEsp32();
    return lot(travail, n);
}
