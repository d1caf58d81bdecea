// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// The box a compiler runs in (bubblewrap): new user, mount, PID, network, IPC and UTS
// namespaces; a root holding only the toolchain (/usr), minimal /dev and /proc, an empty /tmp,
// and the paths given, read-only unless said writable; no variable but PATH and the locale;
// standard input /dev/null; a memory limit (RLIMIT_AS). Unconfined, a command keeps only the
// environment, the standard input and the memory limit.
struct BoiteCompilation
{
    bool isolee = true; // false: the command runs on the host as is
    QStringList lectures; // host paths, read-only at the same place
    QList<QPair<QString, QString>> copies; // (host path, path in the box), read-only
    QString ecriture; // the one writable host folder, at the same place; the working directory
    qint64 limiteMemoire = 2LL << 30; // [bytes] address space of every process of the command
    bool sortiesFusionnees = true; // false: the command's outputs are this process's

    // Whether bubblewrap can make a box here (probed once per process). VELORIN_BWRAP names the
    // program when set (an absent one: no box).
    static bool disponible();
    // French: why the box cannot be made and how to fix it (empty when it can).
    static QString raisonIndisponible();

    // Starts `commande` (program first) in the box with `processus`, in its own process group.
    void demarre(QProcess &processus, const QStringList &commande) const;
    // The program and arguments that run `commande` (bwrap's, or the command itself unconfined).
    QStringList ligne(const QStringList &commande) const;
    // Nothing of the caller's environment but PATH and the locale.
    QProcessEnvironment environnement() const;
};
