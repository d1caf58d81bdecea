// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The one place where the compiler, its flags and the host core's libraries of a firmware are
// written: the app's builds, velorin-cli, velorin-firmware and the Arduino IDE recipes use it.

// Where the host Arduino core of this Velorin is: its headers and its prebuilt libraries.
struct NoyauHote
{
    QString entetes; // holds arduino/ and guest/
    QString bibliotheques; // holds hostboard/libvelorin_hostboard_guest.a, hostboard/arduino/...

    // VELORIN_BUILD_DIR (the libraries) when set, else this program's folder; the headers of the
    // installation beside it, else those of the source tree.
    static NoyauHote trouve();

    QStringList dossiersEntetes() const; // -I folders
    QStringList archives() const; // the prebuilt libraries, in link order
    // A French message naming what is missing, empty when the core is complete.
    QString manque() const;
};

// What a firmware is built with.
struct ParametresRecette
{
    int noyau = 3; // Arduino-ESP32 generation
    bool debogage = false; // -O0 -g, nothing stripped
    QStringList definitions; // -D options of the sketch's project
};

namespace recette {

// The compilers ($CC / $CXX when set, else cc and c++), as absolute paths when found.
QString compilateurC();
QString compilateurCxx();

// Flags of one translation unit (without -c, -o and the dependency options).
QStringList optionsCxx(const ParametresRecette &p, const NoyauHote &noyau);
QStringList optionsC(const ParametresRecette &p, const NoyauHote &noyau);
// What follows the objects on the link line: the host core and the system libraries.
QStringList optionsEdition(const ParametresRecette &p, const NoyauHote &noyau);

// The command that writes `image`, `elf` without its symbols.
QStringList depouille(const QString &elf, const QString &image);

// What decides the firmware besides the sketch: flags, compilers, the host core's files
// (size and date), so that a rebuilt Velorin counts. For the cache stamp.
QByteArray identite(const ParametresRecette &p, const NoyauHote &noyau);

} // namespace recette
