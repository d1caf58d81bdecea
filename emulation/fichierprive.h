#pragma once

#include <QByteArray>
#include <QString>

// Files this process keeps for itself in a shared folder: created exclusively (owner only, never
// through a link) and afterwards rewritten or deleted only while they are still the file it created.
namespace FichierPrive {

// Creates the file exclusively, or rewrites it in place when this process created it and it is still
// that regular file; on success the file holds exactly `donnees`. Anything else (a file or link placed
// there by someone else, a short write) gives false.
bool ecrire(const QString &chemin, const QByteArray &donnees);

// Deletes the file only when this process created it and it is still that file.
bool supprimer(const QString &chemin);

} // namespace FichierPrive
