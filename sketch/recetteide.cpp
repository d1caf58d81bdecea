// SPDX-License-Identifier: GPL-3.0-or-later
#include "recetteide.h"

#include "boitecompilation.h"
#include "flashfiles.h"
#include "recettecompilation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace recetteide {

namespace {

// Each tool run, whether compile or link, gets two minutes before its process group is killed.
constexpr int kLimiteMs = 120'000;

// The existing paths the IDE names (files, -I folders) outside its build folder: seen read-only.
QStringList chemins(const QStringList &arguments, const QString &build)
{
    QStringList liste;
    for (QString a : arguments) {
        // One include prefix is removed, e.g. "-I/opt/lib/src" becomes "/opt/lib/src". Other
        // options and relative or nonexistent paths are then skipped.
        for (const char *prefixe : { "-I", "-iquote", "-isystem" }) {
            if (a.startsWith(QLatin1String(prefixe)))
                a = a.mid(int(qstrlen(prefixe)));
        }
        if (!QFileInfo(a).isAbsolute() || !QFileInfo::exists(a))
            continue;
        a = QDir::cleanPath(a);
        // The build folder and everything under it are excluded because the box already makes them
        // writable. Each other path is kept once.
        if (a != build && !a.startsWith(build + QLatin1Char('/')) && !liste.contains(a))
            liste << a;
    }
    return liste;
}

int execute(const BoiteCompilation &boite, const QStringList &commande)
{
    QProcess p;
    boite.demarre(p, commande);
    // A tool that has not started within ten seconds is reported as not found, with exit code 1.
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "velorin-firmware: %s introuvable\n", qPrintable(commande.first()));
        return 1;
    }
    if (!p.waitForFinished(kLimiteMs)) {
#ifdef Q_OS_UNIX
        ::kill(-pid_t(p.processId()), SIGKILL);
#endif
        p.kill();
        p.waitForFinished(3000);
        std::fprintf(stderr, "velorin-firmware: compilation arrêtée : plus de %d s\n", kLimiteMs / 1000);
        return 1;
    }
    // A crash gives exit code 1, whatever code Qt reports.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

int image(const BoiteCompilation &boite, const QString &build, const QString &elf)
{
    // The stripped intermediate image goes into the build folder, the only writable one. It is
    // removed after packing, whether packing succeeded or not.
    const QString image = build + QStringLiteral("/firmware.image");
    if (const int code = execute(boite, recette::depouille(elf, image)); code != 0)
        return code;
    std::string erreur;
    const bool ok = hb::pack::packFirmware(image.toStdString(), build.toStdString(), erreur);
    QFile::remove(image);
    if (!ok)
        std::fprintf(stderr, "velorin-firmware: %s\n", erreur.c_str());
    return ok ? 0 : 1;
}

} // namespace

int lance(const QStringList &arguments)
{
    QStringList a = arguments;
    const QString mode = a.isEmpty() ? QString() : a.takeFirst();
    ParametresRecette p;
    // Any value other than 2 selects generation 3, so "--core 5" gives 3.
    if (a.size() >= 2 && a.first() == QLatin1String("--core")) {
        p.noyau = a.at(1).toInt() == 2 ? 2 : 3;
        a = a.mid(2);
    }
    const qsizetype separateur = a.indexOf(QStringLiteral("--"));
    // After the mode and --core, the list must read BUILD_PATH -- ARGUMENTS. "--" must therefore
    // sit at index 1; if it is absent, first, or after two paths, the usage message is printed.
    if (separateur != 1) {
        std::fprintf(stderr, "usage: velorin-firmware --ide MODE [--core N] BUILD_PATH -- ARGUMENTS...\n");
        return 2;
    }
    const QString build = QDir::cleanPath(QDir(a.first()).absolutePath());
    const QStringList ide = a.mid(2);
    const NoyauHote noyau = NoyauHote::trouve();
    BoiteCompilation boite;
    boite.isolee = BoiteCompilation::disponible();
    boite.sortiesFusionnees = false;
    boite.ecriture = build;
    // The box may read the core's header folders and archives plus the existing paths the IDE
    // named. It may write only in build.
    boite.lectures = noyau.dossiersEntetes() + noyau.archives() + chemins(ide, build);
    // The no-isolation warning is printed in the link mode only, not once for each compiled
    // source.
    if (!boite.isolee && mode == QLatin1String("edition"))
        std::fprintf(stderr, "velorin-firmware: compilation sans isolation (%s)\n",
                     qPrintable(BoiteCompilation::raisonIndisponible()));
    const QString c = recette::compilateurC();
    const QString cxx = recette::compilateurCxx();
    // -MMD writes a dependency file beside each object, leaving system headers out. pretraitement
    // does not use it, since its output goes to standard output.
    const QStringList objet = { QStringLiteral("-c"), QStringLiteral("-MMD") };
    if (mode == QLatin1String("c"))
        return execute(boite, QStringList { c } + recette::optionsC(p, noyau) + objet + ide);
    if (mode == QLatin1String("S"))
        return execute(boite,
                       QStringList { c, QStringLiteral("-x"), QStringLiteral("assembler-with-cpp") }
                           + recette::optionsC(p, noyau) + objet + ide);
    if (mode == QLatin1String("cpp"))
        return execute(boite, QStringList { cxx } + recette::optionsCxx(p, noyau) + objet + ide);
    if (mode == QLatin1String("pretraitement"))
        return execute(boite, QStringList { cxx } + recette::optionsCxx(p, noyau) + ide);
    // The IDE's objects and -o come before the core archives and -static, so the linker sees the
    // objects first.
    if (mode == QLatin1String("edition"))
        return execute(boite, QStringList { cxx } + ide + recette::optionsEdition(p, noyau));
    // image needs exactly one argument, the ELF. Anything else falls through to the unknown-mode
    // error.
    if (mode == QLatin1String("image") && ide.size() == 1)
        return image(boite, build, ide.first());
    std::fprintf(stderr, "velorin-firmware: mode --ide inconnu : %s\n", qPrintable(mode));
    return 2;
}

} // namespace recetteide
