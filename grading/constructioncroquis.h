// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "optionsexecution.h"
#include "resultat.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Sketches given where firmwares are expected (a folder with a .ino, a .ino file, a PlatformIO
// project or its platformio.ini): built into the user's cache before anything runs, several
// at a time, each sketch once however many times it is named.
class ConstructionCroquis
{
public:
    // Names each sketch as its row will (a folder ends with '/'), builds them all with
    // `--jobs` builds at a time and prints "compilation de N croquis en X s" when there is one.
    // Stops early on SIGINT/SIGTERM (Interruption).
    explicit ConstructionCroquis(OptionsExecution &options);

    // Why the sketches among the firmwares cannot be built: the box cannot be made here and
    // --sans-isolation was not given. Empty when they can (or when there is none).
    static QString refus(const OptionsExecution &options);

    bool aucun() const { return m_croquis == 0; }
    // The firmware built for entry i of the options' firmwares; empty when it is no sketch or
    // did not compile.
    QString firmware(qsizetype i) const { return m_firmwares.value(i); }
    // The rows of the entries whose sketch did not compile (exit code 4), by entry.
    const QHash<qsizetype, Resultat> &echecs() const { return m_echecs; }

private:
    QStringList m_firmwares;
    QHash<qsizetype, Resultat> m_echecs;
    int m_croquis = 0;
};
