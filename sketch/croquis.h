// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a sketch is on disk, the one definition every build follows (the app, velorin-cli,
// velorin-firmware and the Arduino IDE recipes).
//
// An Arduino sketch: the .ino files of its folder (the one named like the folder first), the
// .c/.cpp/.S files of its folder and of src/ (recursive); headers anywhere in it.
// A PlatformIO project (platformio.ini): the .ino files of src/, the sources of src/ (recursive),
// headers anywhere, include/ on the include path. Hidden folders are not part of a sketch.
namespace croquis {

// The sketch folder named by `chemin` (the folder itself, one of its .ino files, or a
// platformio.ini), absolute; empty when it is not a sketch.
QString dossier(const QString &chemin);

inline bool estCroquis(const QString &chemin)
{
    return !dossier(chemin).isEmpty();
}

// How a sketch is compiled, every path absolute.
struct Disposition
{
    bool platformio = false;
    QString dossierIno; // where the .ino files are, the include path of the joined sketch
    QStringList inos; // joined in this order into one C++ file
    QStringList sources; // .c, .cpp, .S: one translation unit each, sorted
    QStringList inclusions; // -I folders besides dossierIno (include/ of PlatformIO)
    int noyau = 0; // the core generation platformio.ini asks, 0 when it says nothing
    QStringList definitions; // -D options of platformio.ini's build_flags ("-DNAME=VALUE")
};
Disposition disposition(const QString &dossierCroquis);

// Every file of the sketch a build may read, absolute and sorted: sources and headers anywhere
// in it, and platformio.ini. What the cache stamp and the save watcher follow.
QStringList fichiers(const QString &dossierCroquis);

// The sketch folder and its subfolders, watched for saves.
QStringList dossiersSurveilles(const QString &dossierCroquis);

// Checks that each file of the sketch is a regular file of the sketch: a symbolic link that leads
// out of the folder is refused. Empty when all is well, else a French message naming the file.
QString verifieFichiers(const QString &dossierCroquis);

// The core generation and the -D options that a platformio.ini's text asks for.
void lisPlatformio(const QByteArray &texte, int &noyau, QStringList &definitions);

} // namespace croquis
