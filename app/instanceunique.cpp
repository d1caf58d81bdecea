// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceunique.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A message: the magic, the payload's size (both big-endian 32 bits), then the payload: '1' or
// '0' (switch the board on) and each path in the local encoding, ended by a NUL byte.
constexpr quint32 kMagie = 0x56454c32; // "VEL2"
constexpr int kEntete = 8;
constexpr char kPris = 'k';

// The peer runs as this user (the socket's folder is private already: a second check, on both
// sides, against a socket planted by someone else).
bool memeUtilisateur(qintptr descripteur)
{
#ifdef Q_OS_LINUX
    struct ucred cred
    {
    };
    socklen_t taille = sizeof cred;
    if (::getsockopt(int(descripteur), SOL_SOCKET, SO_PEERCRED, &cred, &taille) != 0)
        return false;
    return cred.uid == ::getuid();
#else
    Q_UNUSED(descripteur);
    return true;
#endif
}

QByteArray message(const QStringList &fichiers, bool allume)
{
    QByteArray charge(1, allume ? '1' : '0');
    for (const QString &f : fichiers)
        charge += QFile::encodeName(QFileInfo(f).absoluteFilePath()) + '\0';
    QByteArray entete(kEntete, '\0');
    qToBigEndian<quint32>(kMagie, entete.data());
    qToBigEndian<quint32>(quint32(charge.size()), entete.data() + 4);
    return entete + charge;
}

// What the app opens: an absolute path to a regular file or a folder (a named pipe or a device
// would block the app's reading).
bool fichierAcceptable(const QByteArray &chemin)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    return chemin.startsWith('/') && ::stat(chemin.constData(), &st) == 0
        && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
#else
    const QFileInfo info(QFile::decodeName(chemin));
    return info.isAbsolute() && (info.isFile() || info.isDir());
#endif
}

} // namespace

InstanceUnique::InstanceUnique(QObject *parent)
    : QObject(parent)
{ }

InstanceUnique::~InstanceUnique() = default;

bool InstanceUnique::dossierEstPrive(const QString &dossier)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    return !dossier.isEmpty() && ::lstat(QFile::encodeName(dossier).constData(), &st) == 0
        && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
#else
    return QFileInfo(dossier).isDir();
#endif
}

QString InstanceUnique::dossierPrive()
{
    const QString execution = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dossierEstPrive(execution))
        return execution;
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/velorin");
    const QString dossier = parent + QStringLiteral("/instance");
    QDir().mkpath(parent);
#ifdef Q_OS_UNIX
    ::mkdir(QFile::encodeName(dossier).constData(), 0700); // an existing one is checked below
#else
    QDir().mkpath(dossier);
#endif
    if (dossierEstPrive(dossier))
        return dossier;
    qWarning("Velorin : %s n'est pas un dossier privé de cet utilisateur : pas d'instance unique",
             qPrintable(dossier));
    return {};
}

QString InstanceUnique::cheminSocket()
{
    const QString dossier = dossierPrive();
    return dossier.isEmpty() ? QString() : dossier + QStringLiteral("/velorin.sock");
}

bool InstanceUnique::transmet(const QStringList &fichiers, bool allume, int delaiMs)
{
    const QByteArray envoi = message(fichiers, allume);
    if (envoi.size() > kMessageMax) {
        qWarning("Velorin : trop de fichiers à confier à la fenêtre ouverte (%d octets, au plus %d)",
                 int(envoi.size()), kMessageMax);
        return false;
    }
    const QString chemin = cheminSocket();
    if (chemin.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(chemin);
    if (!socket.waitForConnected(delaiMs) || !memeUtilisateur(socket.socketDescriptor()))
        return false;
    socket.write(envoi);
    if (!socket.waitForBytesWritten(delaiMs))
        return false;
    // Taken once the app says so: a dying app must not swallow the files.
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(delaiMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, kPris);
}

bool InstanceUnique::ecoute()
{
    const QString chemin = cheminSocket();
    if (chemin.isEmpty())
        return false;
    // A live app keeps its socket (listen() would replace it); one nobody answers on is stale.
    QLocalSocket sonde;
    sonde.connectToServer(chemin);
    if (sonde.waitForConnected(200)) {
        qWarning("Velorin : une autre fenêtre écoute déjà sur %s", qPrintable(chemin));
        return false;
    }
    QLocalServer::removeServer(chemin);
    delete m_serveur;
    m_serveur = new QLocalServer(this);
    m_serveur->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_serveur->listen(chemin)) {
        qWarning("Velorin : écoute impossible sur %s : %s", qPrintable(chemin),
                 qPrintable(m_serveur->errorString()));
        return false;
    }
    connect(m_serveur, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_serveur->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_recus.remove(socket); });
            if (!memeUtilisateur(socket->socketDescriptor())) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { lis(socket); });
            if (socket->bytesAvailable() > 0)
                lis(socket);
        }
    });
    return true;
}

void InstanceUnique::lis(QLocalSocket *socket)
{
    QByteArray &recu = m_recus[socket];
    recu += socket->read(kMessageMax - recu.size());
    if (recu.size() < kEntete)
        return;
    const quint32 taille = qFromBigEndian<quint32>(recu.constData() + 4);
    if (qFromBigEndian<quint32>(recu.constData()) != kMagie || taille < 1
        || taille > quint32(kMessageMax - kEntete) || quint32(recu.size()) > kEntete + taille) {
        socket->abort();
        return;
    }
    if (quint32(recu.size()) < kEntete + taille)
        return; // not all there yet
    const bool allume = recu.at(kEntete) == '1';
    QStringList fichiers;
    const QList<QByteArray> chemins = recu.mid(kEntete + 1).split('\0');
    for (qsizetype i = 0; i + 1 < chemins.size(); ++i) { // the last piece follows the last NUL
        if (fichierAcceptable(chemins.at(i)))
            fichiers << QFile::decodeName(chemins.at(i));
        else
            qWarning("Velorin : refusé (ni fichier ni dossier) : %s", chemins.at(i).constData());
    }
    m_recus.remove(socket);
    socket->write(QByteArray(1, kPris));
    socket->flush();
    emit fichiersRecus(fichiers, allume);
}
