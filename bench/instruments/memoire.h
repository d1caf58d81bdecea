#pragma once

#include <QByteArray>
#include <QFile>

// Resident memory of this process [KiB], -1 when /proc is not readable.
inline long memoireResidenteKio()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &ligne : f.readAll().split('\n')) {
        if (ligne.startsWith("VmRSS:"))
            return ligne.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
