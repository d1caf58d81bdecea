// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The cache stamp of a build folder (.velorin-empreinte): what the build depended on and what it
// gave. It holds the key of the build's options, every file of the sketch (by content) and every
// other file the compiler read (its dependency output; by size and date), the outcome and the
// compiler's output, so that a build that failed is given again with the same diagnostics.
struct TamponCompilation
{
    QByteArray cle; // the options, the compilers and the host core
    bool reussi = false;
    QString journal; // the compiler's whole output
    QStringList lus; // files read outside the sketch, absolute

    static QString chemin(const QString &sortie);

    // The stamp of the build folder when it is still true for the sketch and the key: same key,
    // same sketch files with the same contents, the other files unchanged. False otherwise.
    static bool lis(const QString &sortie, const QString &dossierCroquis, const QByteArray &cle,
                    TamponCompilation &tampon);
    // Writes the stamp of the build just made, the sketch's files as they are now.
    bool ecris(const QString &sortie, const QString &dossierCroquis) const;

    // The files named by the compiler's dependency outputs (-MD), absolute, each once.
    static QStringList dependances(const QStringList &fichiersD);
};
