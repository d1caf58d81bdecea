// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running app per user: a second start hands its files to the first over a local socket in
// a folder only that user can reach; each side checks that the other runs as the same user.
class InstanceUnique : public QObject
{
    Q_OBJECT
public:
    // Largest message taken (about a thousand paths); a larger one ends the connection at once.
    static constexpr int kMessageMax = 64 * 1024;

    explicit InstanceUnique(QObject *parent = nullptr);
    ~InstanceUnique() override;

    // The socket's path: `velorin.sock` in the user's private folder; empty when no such folder
    // can be had (see dossierPrive()).
    static QString cheminSocket();

    // $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter, else
    // `velorin/instance` of the user's cache folder, created 0700. Empty, with a warning, when
    // the folder found is not private (another owner, a symlink, open to others).
    static QString dossierPrive();

    // True when `dossier` is a real folder (not a symlink) owned by this user, closed to others.
    static bool dossierEstPrive(const QString &dossier);

    // Hands the files (made absolute) to a running app of this user, `allume` to switch the
    // board on once loaded; true once it has taken them.
    static bool transmet(const QStringList &fichiers, bool allume = false, int delaiMs = 3000);

    // Starts listening; a socket nobody answers on (left by an app that was killed) is replaced,
    // a live one is left to its app.
    bool ecoute();

signals:
    // Files handed over by another start (maybe none: it asked to be shown). Only regular files
    // and folders are passed on.
    void fichiersRecus(const QStringList &fichiers, bool allume);

private:
    void lis(QLocalSocket *socket);

    QLocalServer *m_serveur = nullptr;
    QHash<QLocalSocket *, QByteArray> m_recus;
};
