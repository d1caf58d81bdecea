// SPDX-License-Identifier: GPL-3.0-or-later
#include "recettecompilation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Both archive paths are relative to NoyauHote::bibliotheques. archives() lists them in this
// order, and identite hashes their size and date.
const char *const kArduino = "hostboard/arduino/libvelorin_arduino.a";
const char *const kRuntime = "hostboard/libvelorin_hostboard_guest.a";
// The firmwares' word size chosen by the build (-m32 where the machine runs 32-bit programs).
const char *const kWordFlags = "hostboard/firmware.flags";

// Reads the build folder's flags file and splits it like a shell command line. A missing or
// unreadable file gives no flags, and the firmware then gets the compiler's default word size.
QStringList wordFlags(const NoyauHote &noyau)
{
    QFile f(noyau.bibliotheques + QLatin1Char('/') + QLatin1String(kWordFlags));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QProcess::splitCommand(QString::fromUtf8(f.readAll()).trimmed());
}

// A compiler named by the environment or by default, as an absolute path without links, so that
// it runs where only /usr is (Debian's cc and c++ are links through /etc/alternatives).
QString compilateur(const char *variable, const QString &defaut)
{
    QString nom = qEnvironmentVariable(variable);
    if (nom.isEmpty())
        nom = defaut;
    // A bare name such as "cc" is looked up in PATH. canonicalFilePath then resolves every link,
    // and it returns an empty string when nothing exists at that path.
    const QString trouve = QFileInfo(nom).isAbsolute() ? nom : QStandardPaths::findExecutable(nom);
    const QString reel = QFileInfo(trouve).canonicalFilePath();
    // When no file was found, the name is returned as given, so starting the process is what
    // reports the missing tool.
    return reel.isEmpty() ? nom : reel;
}

// These flags are shared by C and C++ units. Their order is: optimisation, word size, coverage
// instrumentation, warnings, the core generation (noyau 3 gives -DVELORIN_ARDUINO_CORE=3), the
// project's definitions, then the core's -I folders.
QStringList communes(const ParametresRecette &p, const NoyauHote &noyau)
{
    // The sketch's own code is instrumented: each of its basic blocks costs board time.
    QStringList o = p.debogage ? QStringList { QStringLiteral("-O0"), QStringLiteral("-g") }
                               : QStringList { QStringLiteral("-O2") };
    o << wordFlags(noyau) << QStringLiteral("-fsanitize-coverage=trace-pc") << QStringLiteral("-Wall")
      << QStringLiteral("-Wextra") << QStringLiteral("-fdiagnostics-color=never")
      << QStringLiteral("-DVELORIN_ARDUINO_CORE=%1").arg(p.noyau);
    o << p.definitions;
    for (const QString &d : noyau.dossiersEntetes())
        o << QStringLiteral("-I") + d;
    return o;
}

} // namespace

NoyauHote NoyauHote::trouve()
{
    const QDir ici(QCoreApplication::applicationDirPath());
    NoyauHote n;
    n.bibliotheques = qEnvironmentVariable("VELORIN_BUILD_DIR");
    if (n.bibliotheques.isEmpty())
        n.bibliotheques = ici.absolutePath();
    // A relative VELORIN_BUILD_DIR is made absolute against the current working folder.
    n.bibliotheques = QDir(n.bibliotheques).absolutePath();
    // Installed: <prefix>/lib/velorin beside <prefix>/share/velorin/hostboard.
    const QDir installe(n.bibliotheques + QStringLiteral("/../../share/velorin/hostboard"));
    // The installed headers are chosen only when their arduino/Arduino.h exists. Otherwise the
    // source tree path compiled into the program is used without a check here, and manque()
    // reports it if absent.
    n.entetes = installe.exists(QStringLiteral("arduino/Arduino.h"))
        ? installe.canonicalPath()
        : QStringLiteral(VELORIN_SOURCE_DIR "/hostboard");
    return n;
}

QStringList NoyauHote::dossiersEntetes() const
{
    return { entetes + QStringLiteral("/arduino"), entetes + QStringLiteral("/guest") };
}

QStringList NoyauHote::archives() const
{
    QStringList a;
    for (const char *f : { kArduino, kRuntime })
        a << bibliotheques + QLatin1Char('/') + QLatin1String(f);
    return a;
}

QString NoyauHote::manque() const
{
    // The first missing file ends the check, so the message names one file at a time. The
    // suggested cmake folder is the libraries' folder.
    for (const QString &f : archives() + QStringList { entetes + QStringLiteral("/arduino/Arduino.h") }) {
        if (!QFileInfo::exists(f))
            return QStringLiteral("%1 introuvable : construisez d'abord Velorin (./run, ou cmake --build "
                                  "%2 --target velorin_hostboard_guest velorin_arduino)")
                .arg(f, bibliotheques);
    }
    return QString();
}

namespace recette {

QString compilateurC()
{
    return compilateur("CC", QStringLiteral("cc"));
}

QString compilateurCxx()
{
    return compilateur("CXX", QStringLiteral("c++"));
}

QStringList optionsCxx(const ParametresRecette &p, const NoyauHote &noyau)
{
    // CXXFLAGS come last. For options where GCC keeps the last one given, such as -O, the
    // environment's value wins over the recipe's.
    return QStringList { QStringLiteral("-std=gnu++17") } + communes(p, noyau)
        + QProcess::splitCommand(qEnvironmentVariable("CXXFLAGS"));
}

QStringList optionsC(const ParametresRecette &p, const NoyauHote &noyau)
{
    return communes(p, noyau) + QProcess::splitCommand(qEnvironmentVariable("CFLAGS"));
}

QStringList optionsEdition(const ParametresRecette &p, const NoyauHote &noyau)
{
    Q_UNUSED(p)
    // Static, started by the runtime's entry point (which loads the system call filter), the
    // runtime linked whole: a sketch defining one of its symbols does not link.
    const QString dossier = noyau.bibliotheques + QLatin1Char('/');
    // Only the runtime archive is linked whole. --no-whole-archive turns that mode off again, so
    // the Arduino archive contributes only the members the objects need.
    return wordFlags(noyau)
        << QStringLiteral("-Wl,--whole-archive") << dossier + QLatin1String(kRuntime)
        << QStringLiteral("-Wl,--no-whole-archive") << dossier + QLatin1String(kArduino)
        << QStringLiteral("-static") << QStringLiteral("-Wl,-e,velorin_entry");
}

QStringList depouille(const QString &elf, const QString &image)
{
    // Uses the environment's STRIP, else strip, resolved like the compilers. It writes the
    // stripped copy to image and leaves elf as it is.
    return { compilateur("STRIP", QStringLiteral("strip")), QStringLiteral("-o"), image, elf };
}

QByteArray identite(const ParametresRecette &p, const NoyauHote &noyau)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The full command lines are hashed, joined by newlines. A changed flag, CFLAGS or CXXFLAGS
    // value, word-size file or compiler path therefore changes the digest.
    const QStringList lignes = QStringList { compilateurC(), compilateurCxx() } + optionsCxx(p, noyau)
        + optionsC(p, noyau) + optionsEdition(p, noyau);
    h.addData(lignes.join(QLatin1Char('\n')).toUtf8());
    for (const QString &f : noyau.archives() + QStringList { compilateurC(), compilateurCxx() }) {
        const QFileInfo info(f);
        // A missing file hashes as size -1 and date 0, so its later appearance also changes the
        // digest.
        h.addData(QByteArray::number(info.exists() ? info.size() : -1));
        h.addData(QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0));
    }
    // The result is the SHA-256 as 64 lowercase hex characters.
    return h.result().toHex();
}

} // namespace recette
