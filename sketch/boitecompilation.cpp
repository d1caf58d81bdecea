// SPDX-License-Identifier: GPL-3.0-or-later
#include "boitecompilation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

QString programmeBwrap()
{
    const QString force = qEnvironmentVariable("VELORIN_BWRAP");
    return force.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("bwrap")) : force;
}

// The toolchain: /usr read-only, and the links to it at the root (merged /usr), or the folders.
QStringList racine()
{
    QStringList a = { QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr") };
    for (const char *nom : { "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32" }) {
        const QFileInfo f(QString::fromLatin1(nom));
        if (f.isSymLink())
            a << QStringLiteral("--symlink") << f.symLinkTarget() << f.filePath();
        else if (f.isDir())
            a << QStringLiteral("--ro-bind") << f.filePath() << f.filePath();
    }
    a << QStringLiteral("--ro-bind-try") << QStringLiteral("/etc/ld.so.cache")
      << QStringLiteral("/etc/ld.so.cache");
    return a;
}

// No --new-session: the box stays in the caller's process group, so that stopping the group stops
// the compiler at once (it runs no student code and reads /dev/null).
QStringList options()
{
    return { QStringLiteral("--unshare-all"),
             QStringLiteral("--unshare-user"),
             QStringLiteral("--die-with-parent"),
             QStringLiteral("--cap-drop"),
             QStringLiteral("ALL"),
             QStringLiteral("--clearenv"),
             QStringLiteral("--setenv"),
             QStringLiteral("PATH"),
             QStringLiteral("/usr/bin:/bin"),
             QStringLiteral("--setenv"),
             QStringLiteral("LC_ALL"),
             QStringLiteral("C.UTF-8"),
             QStringLiteral("--dev"),
             QStringLiteral("/dev"),
             QStringLiteral("--proc"),
             QStringLiteral("/proc"),
             QStringLiteral("--tmpfs"),
             QStringLiteral("/tmp") };
}

bool sonde()
{
    const QString bwrap = programmeBwrap();
    if (bwrap.isEmpty() || !QFileInfo(bwrap).isExecutable())
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(bwrap,
            options() + racine() + QStringList { QStringLiteral("--"), QStringLiteral("/usr/bin/true") });
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool BoiteCompilation::disponible()
{
    static const bool oui = sonde();
    return oui;
}

QString BoiteCompilation::raisonIndisponible()
{
    if (disponible())
        return QString();
    if (programmeBwrap().isEmpty())
        return QStringLiteral("bwrap introuvable : installez bubblewrap (apt install bubblewrap)");
    return QStringLiteral(
        "bwrap ne peut pas créer d'espace de noms utilisateur ici : autorisez-les "
        "(sysctl kernel.unprivileged_userns_clone=1, ou kernel.apparmor_restrict_"
        "unprivileged_userns=0), ou compilez dans un conteneur jetable avec --sans-isolation");
}

QStringList BoiteCompilation::ligne(const QStringList &commande) const
{
    if (!isolee)
        return commande;
    QStringList a = QStringList { programmeBwrap() } + options() + racine();
    for (const QString &p : lectures)
        a << QStringLiteral("--ro-bind") << p << p;
    for (const auto &c : copies)
        a << QStringLiteral("--ro-bind") << c.first << c.second;
    if (!ecriture.isEmpty())
        a << QStringLiteral("--bind") << ecriture << ecriture << QStringLiteral("--chdir") << ecriture;
    return a << QStringLiteral("--") << commande;
}

QProcessEnvironment BoiteCompilation::environnement() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"),
               isolee ? QStringLiteral("/usr/bin:/bin")
                      : qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // the parser reads GCC's English words
    return env;
}

void BoiteCompilation::demarre(QProcess &processus, const QStringList &commande) const
{
    const QStringList l = ligne(commande);
    processus.setProcessEnvironment(environnement());
    processus.setProcessChannelMode(sortiesFusionnees ? QProcess::MergedChannels
                                                      : QProcess::ForwardedChannels);
    processus.setStandardInputFile(QProcess::nullDevice());
    if (!isolee && !ecriture.isEmpty())
        processus.setWorkingDirectory(ecriture);
#ifdef Q_OS_UNIX
    const rlim_t limite = limiteMemoire > 0 ? rlim_t(limiteMemoire) : RLIM_INFINITY;
    // Its own process group, so that stopping it stops the compiler too.
    processus.setChildProcessModifier([limite] {
        ::setpgid(0, 0);
        const struct rlimit r = { limite, limite };
        ::setrlimit(RLIMIT_AS, &r);
    });
#endif
    processus.start(l.first(), l.mid(1));
}
