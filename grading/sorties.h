// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "optionsexecution.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The files a run or a batch writes. Each is written to a temporary file beside its target
// and renamed over it only once complete: a failed or interrupted run leaves the target as
// it was.
namespace Sorties {

// Checked before anything is built, run or opened: false with a one-line message when a target
// exists and is not a regular file, when two options name the same file, or when the folder of
// an output (the HTML folder's nearest existing parent) does not take new files.
bool verifie(const OptionsExecution &options, QString &message);
// Writes a whole file; false with a one-line message naming it.
bool ecris(const QString &fichier, const QByteArray &contenu, QString *message);
// The message of a file that could not be written: "impossible d'écrire FICHIER : RAISON".
QString messageEchec(const QString &fichier, const QString &raison);
// The same, right after a call on f failed: the reason from errno (else f's own text).
QString messageEchec(const QFileDevice &f);
// A system error number (errno) as a French reason, whatever the user's locale.
QString raison(int erreur);

} // namespace Sorties
