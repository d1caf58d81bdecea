#pragma once

#include "peripheriquei2c.h"

#include <QString>
#include <QStringList>

// Plays a bus script on an I2C device: "S3E" start to address 0x3E, "P" stop, "41" write 0x41.
// Returns false if any event answered non-zero.
inline bool joueI2c(PeripheriqueI2c &dev, const QString &script)
{
    bool zero = true;
    const QStringList jetons = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &j : jetons) {
        quint8 reponse;
        if (j.startsWith(QLatin1Char('S')))
            reponse = dev.evenementI2c(0, quint8(j.mid(1).toUInt(nullptr, 16)), 1);
        else if (j == QLatin1String("P"))
            reponse = dev.evenementI2c(0, 0, 3);
        else
            reponse = dev.evenementI2c(0, 0, quint16(j.toUInt(nullptr, 16) << 8 | 5));
        zero = zero && reponse == 0;
    }
    return zero;
}
