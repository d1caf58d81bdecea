// SPDX-License-Identifier: GPL-3.0-or-later
#include "croquis.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace croquis {

namespace {

const QStringList &extensionsSources()
{
    static const QStringList e = { QStringLiteral("c"), QStringLiteral("cpp"), QStringLiteral("cc"),
                                   QStringLiteral("cxx"), QStringLiteral("S") };
    return e;
}

bool estSource(const QFileInfo &f)
{
    return extensionsSources().contains(f.suffix());
}

// Files of a sketch: its sources, .ino files and headers, wherever they are.
bool estFichierCroquis(const QFileInfo &f)
{
    static const QStringList autres
        = { QStringLiteral("ino"), QStringLiteral("h"),   QStringLiteral("hh"),  QStringLiteral("hpp"),
            QStringLiteral("hxx"), QStringLiteral("inc"), QStringLiteral("ipp"), QStringLiteral("tpp") };
    return estSource(f) || autres.contains(f.suffix()) || f.fileName() == QLatin1String("platformio.ini");
}

// Every entry below `dossier` (symbolic links not followed, hidden entries left out).
void parcours(const QString &dossier, const std::function<void(const QFileInfo &)> &f)
{
    QDirIterator it(dossier, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        f(it.fileInfo());
    }
}

// The sources of `dossier` only, or of it and its subfolders.
QStringList sourcesDe(const QString &dossier, bool recursif)
{
    QStringList liste;
    if (!QFileInfo(dossier).isDir())
        return liste;
    if (recursif) {
        parcours(dossier, [&](const QFileInfo &f) {
            if (f.isFile() && estSource(f))
                liste << f.absoluteFilePath();
        });
    } else {
        for (const QFileInfo &f : QDir(dossier).entryInfoList(QDir::Files))
            if (estSource(f))
                liste << f.absoluteFilePath();
    }
    return liste;
}

bool dansLeDossier(const QString &chemin, const QString &dossier)
{
    return chemin.startsWith(dossier + QLatin1Char('/'));
}

} // namespace

QString dossier(const QString &chemin)
{
    const QFileInfo info(chemin);
    if (info.isFile()) {
        const QString suffixe = info.suffix().toLower();
        if (suffixe == QLatin1String("ino") || info.fileName() == QLatin1String("platformio.ini"))
            return info.absolutePath();
        return QString();
    }
    if (!info.isDir())
        return QString();
    const QDir d(info.absoluteFilePath());
    if (d.exists(QStringLiteral("platformio.ini"))
        || !d.entryList({ QStringLiteral("*.ino") }, QDir::Files).isEmpty())
        return d.absolutePath();
    return QString();
}

Disposition disposition(const QString &dossierCroquis)
{
    Disposition d;
    const QDir racine(dossierCroquis);
    const QString src = racine.absoluteFilePath(QStringLiteral("src"));
    d.platformio = racine.exists(QStringLiteral("platformio.ini"));
    d.dossierIno = d.platformio && QFileInfo(src).isDir() ? src : racine.absolutePath();
    const QDir ino(d.dossierIno);
    const QString principal = ino.absoluteFilePath(ino.dirName() == QLatin1String("src")
                                                       ? racine.dirName() + QStringLiteral(".ino")
                                                       : ino.dirName() + QStringLiteral(".ino"));
    if (QFileInfo(principal).isFile())
        d.inos << principal;
    for (const QString &nom : ino.entryList({ QStringLiteral("*.ino") }, QDir::Files, QDir::Name)) {
        if (ino.absoluteFilePath(nom) != principal)
            d.inos << ino.absoluteFilePath(nom);
    }
    if (d.platformio) {
        d.sources = sourcesDe(src, true);
        if (racine.exists(QStringLiteral("include")))
            d.inclusions << racine.absoluteFilePath(QStringLiteral("include"));
        QFile ini(racine.absoluteFilePath(QStringLiteral("platformio.ini")));
        if (ini.open(QIODevice::ReadOnly))
            lisPlatformio(ini.readAll(), d.noyau, d.definitions);
    } else {
        d.sources = sourcesDe(racine.absolutePath(), false) + sourcesDe(src, true);
    }
    d.sources.sort();
    return d;
}

QStringList fichiers(const QString &dossierCroquis)
{
    QStringList liste;
    parcours(dossierCroquis, [&](const QFileInfo &f) {
        if (f.isFile() && estFichierCroquis(f))
            liste << f.absoluteFilePath();
    });
    liste.sort();
    return liste;
}

QStringList dossiersSurveilles(const QString &dossierCroquis)
{
    QStringList dossiers = { QDir(dossierCroquis).absolutePath() };
    parcours(dossierCroquis, [&](const QFileInfo &f) {
        if (f.isDir() && !f.isSymLink())
            dossiers << f.absoluteFilePath();
    });
    return dossiers;
}

QString verifieFichiers(const QString &dossierCroquis)
{
    const QString racine = QFileInfo(dossierCroquis).canonicalFilePath();
    QString message;
    parcours(dossierCroquis, [&](const QFileInfo &f) {
        if (!message.isEmpty() || !f.isSymLink() || (!f.isDir() && !estFichierCroquis(f)))
            return;
        const QString cible = f.canonicalFilePath();
        if (!cible.isEmpty() && dansLeDossier(cible, racine))
            return;
        message = QStringLiteral("%1 est un lien symbolique vers un %2 hors du croquis : refusé")
                      .arg(QDir(dossierCroquis).relativeFilePath(f.absoluteFilePath()),
                           f.isDir() ? QStringLiteral("dossier") : QStringLiteral("fichier"));
    });
    return message;
}

void lisPlatformio(const QByteArray &texte, int &noyau, QStringList &definitions)
{
    const QStringList lignes = QString::fromUtf8(texte).split(QLatin1Char('\n'));
    static const QRegularExpression v3(QStringLiteral("(#|@|/|\\s)v?3\\.|releases/download/3"));
    static const QRegularExpression v2(QStringLiteral("(#|@|/|\\s)v?2\\."));
    static const QRegularExpression plateforme(QStringLiteral("^\\s*platform\\s*="));
    static const QRegularExpression drapeaux(QStringLiteral("^\\s*build_flags\\s*="));
    static const QRegularExpression suite(QStringLiteral("^\\s+[^\\s;]"));
    static const QRegularExpression define(QStringLiteral("-D\\s*[A-Za-z_][A-Za-z0-9_]*(=\\S*)?"));
    QString paquets, plateformes, options;
    bool dansDrapeaux = false;
    for (const QString &l : lignes) {
        if (l.contains(QLatin1String("framework-arduinoespressif32"), Qt::CaseInsensitive))
            paquets += l + QLatin1Char('\n');
        if (plateforme.match(l).hasMatch())
            plateformes += l + QLatin1Char('\n');
        if (drapeaux.match(l).hasMatch()) {
            dansDrapeaux = true;
            options += l.mid(l.indexOf(QLatin1Char('=')) + 1) + QLatin1Char('\n');
        } else if (dansDrapeaux && suite.match(l).hasMatch()) {
            options += l + QLatin1Char('\n');
        } else {
            dansDrapeaux = false;
        }
    }
    if (noyau == 0) {
        if (v3.match(paquets).hasMatch())
            noyau = 3;
        else if (v2.match(paquets).hasMatch())
            noyau = 2;
        else if (plateformes.contains(QLatin1String("pioarduino"), Qt::CaseInsensitive))
            noyau = 3;
        else if (plateformes.contains(QLatin1String("espressif32"), Qt::CaseInsensitive))
            noyau = 2;
    }
    for (auto it = define.globalMatch(options); it.hasNext();)
        definitions << it.next().captured().remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
}

} // namespace croquis
