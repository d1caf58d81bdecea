// SPDX-License-Identifier: GPL-3.0-or-later
// velorin-firmware: the command line of the sketch build service.
#include "installationarduino.h"
#include "recetteide.h"
#include "servicecompilation.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>

namespace {

const char *const kUsage
    = "Usage : velorin-firmware [--core 2|3] [--debug] [--sans-isolation] DOSSIER_CROQUIS [-o "
      "DOSSIER_SORTIE]\n"
      "        velorin-firmware --installe-arduino [DOSSIER_CROQUIS_ARDUINO]\n"
      "\n"
      "Compile le croquis Arduino de DOSSIER_CROQUIS (ses fichiers .ino, réunis en\n"
      "commençant par celui qui porte le nom du dossier, avec les prototypes des\n"
      "fonctions comme le fait Arduino ; ses .cpp et .c, et ceux de src/ ; les en-têtes\n"
      "où qu'ils soient ; src/ et include/ d'un projet PlatformIO sont aussi acceptés)\n"
      "pour la carte simulée de Velorin, et écrit dans DOSSIER_SORTIE (par défaut\n"
      "DOSSIER_CROQUIS/build) :\n"
      "  firmware.bin, bootloader.bin, partitions.bin, firmware.factory.bin, firmware.elf\n"
      "Un croquis inchangé depuis sa dernière compilation n'est pas recompilé.\n"
      "\n"
      "Le compilateur tourne isolé (bubblewrap) : il ne voit qu'une copie des fichiers du\n"
      "croquis, le compilateur et le noyau de Velorin, sans réseau ni dossier personnel.\n"
      "\n"
      "--core choisit la génération du noyau Arduino-ESP32 (3 par défaut) ; seule son\n"
      "API est déclarée. Sans --core, le platformio.ini d'un projet PlatformIO la\n"
      "choisit : platform_packages (framework-arduinoespressif32 en 2.x ou 3.x), sinon\n"
      "platform (espressif32 officiel : 2, pioarduino : 3). Les -D de build_flags\n"
      "(CORE_DEBUG_LEVEL...) sont repris.\n"
      "\n"
      "--debug compile pour le débogueur (-O0 -g, sans optimisation) : les points\n"
      "d'arrêt se posent sur les lignes des fichiers .ino (break sketch.ino:42).\n"
      "\n"
      "--sans-isolation compile sans la boîte là où bubblewrap ne peut pas la créer\n"
      "(dans un conteneur jetable seulement).\n"
      "\n"
      "--installe-arduino installe la carte \"Velorin (ESP32 simulé)\" pour l'IDE Arduino 1.8\n"
      "dans hardware/ du dossier des croquis (par défaut celui des préférences de l'IDE, sinon\n"
      "~/Arduino) : ses recettes compilent avec ce noyau et « Téléverser » ouvre le firmware\n"
      "dans Velorin.\n"
      "\n"
      "Variables : VELORIN_BUILD_DIR (dossier de build de Velorin), CC et CXX (compilateurs,\n"
      "par défaut cc et c++), CFLAGS et CXXFLAGS (options supplémentaires).\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int echec(const QString &message)
{
    std::fprintf(stderr, "velorin-firmware: %s\n", qPrintable(message));
    return 1;
}

int compile(const QString &croquis, const OptionsCompilation &options)
{
    ServiceCompilation service;
    const bool progression = !qEnvironmentVariableIsEmpty("VELORIN_PROGRESSION");
    QObject::connect(&service, &ServiceCompilation::progression,
                     [progression](int pourcent, const QString &etape) {
                         if (progression)
                             std::printf("@progression %d %s\n", pourcent, qPrintable(etape));
                         std::fflush(stdout);
                     });
    ResultatCompilation r;
    QEventLoop boucle;
    QObject::connect(&service, &ServiceCompilation::termine, &boucle, [&](const ResultatCompilation &fin) {
        r = fin;
        boucle.quit();
    });
    service.compiler(croquis, options);
    boucle.exec();
    std::fputs(qPrintable(r.journal), stderr);
    if (r.etat != ResultatCompilation::Reussi)
        return echec(premiereErreur(r.diagnostics) ? QStringLiteral("la compilation a échoué") : r.message);
    std::printf("Firmware prêt (noyau %d) : %s\n", r.noyau, qPrintable(r.firmware));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 2 && a.at(1) == QLatin1String("--ide"))
        return recetteide::lance(a.mid(2));
    if (a.size() >= 2 && a.at(1) == QLatin1String("--installe-arduino")) {
        QString message;
        const bool ok = installationarduino::installe(a.value(2), &message);
        std::fprintf(ok ? stdout : stderr, "%s%s\n", ok ? "" : "velorin-firmware: ", qPrintable(message));
        return ok ? 0 : 1;
    }
    OptionsCompilation options;
    QString croquis;
    for (int i = 1; i < a.size(); ++i) {
        const QString x = a.at(i);
        if (x == QLatin1String("-h") || x == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (x == QLatin1String("--core") || x.startsWith(QLatin1String("--core="))) {
            const QString v = x.contains(QLatin1Char('=')) ? x.mid(7) : a.value(++i);
            if (i >= a.size())
                return echec(QStringLiteral("option --core sans génération"));
            if (v != QLatin1String("2") && v != QLatin1String("3"))
                return echec(QStringLiteral("génération de noyau inconnue : %1 (2 ou 3)").arg(v));
            options.noyau = v.toInt();
        } else if (x == QLatin1String("--debug")) {
            options.debogage = true;
        } else if (x == QLatin1String("--sans-isolation")) {
            options.sansIsolation = true;
        } else if (x == QLatin1String("-o")) {
            if (++i >= a.size())
                return echec(QStringLiteral("option -o sans dossier"));
            options.sortie = a.at(i);
        } else if (x.startsWith(QLatin1String("-o"))) {
            options.sortie = x.mid(2);
        } else if (x.startsWith(QLatin1Char('-')) || !croquis.isEmpty()) {
            return usage();
        } else {
            croquis = x;
        }
    }
    if (croquis.isEmpty())
        return usage();
    if (!QFileInfo(croquis).isDir())
        return echec(QStringLiteral("dossier introuvable : %1").arg(croquis));
    if (options.sortie.isEmpty())
        options.sortie = QDir(croquis).absoluteFilePath(QStringLiteral("build"));
    return compile(croquis, options);
}
