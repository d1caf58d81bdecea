// SPDX-License-Identifier: GPL-3.0-or-later
#include "sorties.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The path that names one file whatever the spelling (links resolved when it exists).
QString identite(const QString &chemin)
{
    const QFileInfo f(chemin);
    const QString canonique = f.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist yet; the cleaned absolute path
    // then stands in, so "out/../r.csv" and "r.csv" still match, though links in a missing path
    // are not followed.
    return canonique.isEmpty() ? QDir::cleanPath(f.absoluteFilePath()) : canonique;
}

// Whether a file can be created in the folder: tried with a file of its own, removed at once.
// 0, or the error number.
int essaieDossier(const QString &dossier)
{
    const QByteArray essai
        = QFile::encodeName(QDir(dossier).filePath(QStringLiteral(".velorin-essai-%1").arg(::getpid())));
    const int fd = ::open(essai.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? 0 : errno;
    ::close(fd);
    ::unlink(essai.constData());
    return 0;
}

// The folder a file output is written into must take new files; a folder output (HTML) is
// created below its nearest existing parent. Empty when writable, else the message.
QString verifieEcriture(const QString &chemin, bool dossier)
{
    const QFileInfo f(chemin);
    // For a file, this is the folder that holds it; for the HTML output, it is the folder itself,
    // which may not exist yet.
    QString parent = dossier ? f.absoluteFilePath() : f.absolutePath();
    // A file's folder must already exist: a missing one gives ENOENT's reason, and a non-folder
    // gives ENOTDIR's.
    if (!dossier && !QFileInfo(parent).isDir())
        return Sorties::messageEchec(chemin, QFileInfo::exists(parent) ? Sorties::raison(ENOTDIR)
                                                                       : Sorties::raison(ENOENT));
    // Climbs to the nearest existing ancestor; at the root absolutePath returns the same path and
    // the loop stops. With /tmp/a/b where only /tmp exists, /tmp is probed.
    while (dossier && !QFileInfo::exists(parent)) {
        const QString dessus = QFileInfo(parent).absolutePath();
        if (dessus == parent)
            break;
        parent = dessus;
    }
    if (dossier && !QFileInfo(parent).isDir())
        return Sorties::messageEchec(chemin, Sorties::raison(ENOTDIR));
    const int erreur = essaieDossier(parent);
    if (erreur == 0)
        return QString();
    // The folder is there (a system folder such as /proc says ENOENT): it takes no new file.
    return Sorties::messageEchec(chemin, erreur == ENOENT
                                     ? QStringLiteral("le dossier %1 n'accepte pas de nouveaux fichiers").arg(parent)
                                     : Sorties::raison(erreur));
}

} // namespace

namespace Sorties {

bool verifie(const OptionsExecution &o, QString &message)
{
    // Cleared first, so that the final check reports success when no output is given at all.
    message.clear();
    // The option names serve only the messages; the HTML folder is checked apart because it must
    // be a folder, not a file.
    const std::pair<const char *, QString> sorties[] = {
        { "--serial-log", o.journalSerie },
        { "--trajectory", o.trajectoire },
        { "--report", o.rapport },
        { "--junit", o.junit },
        { "--vcd", o.vcd },
        { "--vcd-pulseview", o.vcdLogique },
        { "--csv", o.csv },
        { "--csv-classe", o.csvClasse },
        { "--feedback", o.retour },
        { "--path-image", o.imageParcours },
    };
    QHash<QString, const char *> vus;
    // Stops at the first problem, in this order of options.
    for (const auto &[option, chemin] : sorties) {
        if (chemin.isEmpty())
            continue;
        const QFileInfo f(chemin);
        if (f.exists() && !f.isFile()) {
            message = QStringLiteral("%1: %2 existe et n'est pas un fichier ordinaire")
                          .arg(QLatin1String(option), chemin);
            return false;
        }
        // Options are compared by resolved identity, so --csv r.csv and --junit ./r.csv collide;
        // the option seen first is named first.
        const QString cle = identite(chemin);
        if (const auto autre = vus.constFind(cle); autre != vus.cend()) {
            message = QStringLiteral("%1 et %2 nomment le meme fichier: %3")
                          .arg(QLatin1String(*autre), QLatin1String(option), chemin);
            return false;
        }
        vus.insert(cle, option);
        // An empty message means this file is writable and the loop goes on.
        message = verifieEcriture(chemin, false);
        if (!message.isEmpty())
            return false;
    }
    if (!o.html.isEmpty()) {
        if (QFileInfo::exists(o.html) && !QFileInfo(o.html).isDir()) {
            message = QStringLiteral("--html: %1 existe et n'est pas un dossier").arg(o.html);
            return false;
        }
        message = verifieEcriture(o.html, true);
    }
    return message.isEmpty();
}

QString messageEchec(const QString &fichier, const QString &raison)
{
    return QStringLiteral("impossible d'écrire %1 : %2").arg(fichier, raison);
}

QString raison(int erreur)
{
    // EACCES and EPERM share one reason, as do EMFILE and ENFILE; any other number is shown as it
    // is.
    switch (erreur) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission refusée");
    case EROFS:
        return QStringLiteral("système de fichiers en lecture seule");
    case ENOENT:
        return QStringLiteral("dossier introuvable");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case ENOSPC:
        return QStringLiteral("plus de place sur le disque");
    case EDQUOT:
        return QStringLiteral("quota de disque dépassé");
    case EFBIG:
        return QStringLiteral("fichier trop gros (limite de taille atteinte)");
    case ENAMETOOLONG:
        return QStringLiteral("nom trop long");
    case ELOOP:
        return QStringLiteral("trop de liens symboliques");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie du disque");
    default:
        return QStringLiteral("erreur du système n° %1").arg(erreur);
    }
}

QString messageEchec(const QFileDevice &f)
{
    // errno is read first, before fileName or errorString could change it.
    const int erreur = errno;
    return messageEchec(f.fileName(), erreur != 0 ? raison(erreur) : f.errorString());
}

bool ecris(const QString &fichier, const QByteArray &contenu, QString *message)
{
    QSaveFile f(fichier);
    // errno is cleared so that a failure which sets none falls back on QSaveFile's own text.
    errno = 0;
    // The short-circuit order commits only after a complete write; on any failure the uncommitted
    // QSaveFile discards its temporary file, leaving the target as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(contenu) != contenu.size() || !f.commit()) {
        // The system's error number of the call that failed, in French.
        const int erreur = errno;
        if (message)
            *message = messageEchec(fichier, erreur != 0 ? raison(erreur) : f.errorString());
        return false;
    }
    return true;
}

} // namespace Sorties
