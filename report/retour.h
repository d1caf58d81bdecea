// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

// The feedback a teacher hands back for one firmware, in French, from its run report: the
// points, one line per step, the robot's scores in words, what stopped a firmware that
// crashed or hung. Reports without per-step results give their failing step instead.
class RetourEleve
{
public:
    static QString texte(const QJsonObject &rapport);

    // The student's name from a firmware path: the folder holding the build ("eleves/lea/
    // firmware.bin", "lea/build/firmware.bin" and "lea/.pio/build/esp32/firmware.bin" give lea).
    static QString nom(const QString &firmware);
    // The panic report in a serial output: from its first line ("Guru Meditation Error",
    // "abort()", "panic") to the backtrace or the reboot, at most 6 lines; empty when none.
    static QString panique(const QString &serie);
    // For a step (as the report lists it) that started later than its place in the scenario:
    // "vérifié à 3,0 s au lieu de 2,7 s : l'étape « Bouton » a échoué avant"; empty otherwise.
    static QString retard(const QJsonObject &etape);
    // "2", "1.5": points as a teacher writes them.
    static QString points(double p);
};
