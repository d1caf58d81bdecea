// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diagnostics.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

// How to build a sketch.
struct OptionsCompilation
{
    int noyau = 0; // Arduino-ESP32 generation 2 or 3; 0: 3, or what platformio.ini asks
    QString sortie; // build folder; empty: the user's cache folder of this sketch
    bool forcer = false; // build even when nothing changed
};

// What a build gave.
struct ResultatCompilation
{
    enum Etat { Reussi, Echoue, Annule };

    Etat etat = Echoue;
    bool depuisCache = false; // nothing changed since the last build: no compiler started
    QString croquis; // the sketch folder
    QString firmware; // firmware.bin when Reussi
    QList<Diagnostic> diagnostics;
    QString journal; // the builder's whole output
    QString message; // French: the diagnostics' summary, or why nothing was built
    qint64 dureeMs = 0; // wall time from the request
};
Q_DECLARE_METATYPE(ResultatCompilation)

// The program that builds firmwares (velorin-firmware) and the Velorin build it links against.
struct OutilFirmware
{
    QString programme;
    QString dossierBuild; // passed as VELORIN_BUILD_DIR; empty: the program knows it

    // VELORIN_FIRMWARE (with VELORIN_BUILD_DIR) when set, else the installed wrapper beside this
    // program's installation, else the source tree's script for a build tree.
    static OutilFirmware trouve();
};

// Builds sketches into firmwares with velorin-firmware in a child process, one at a time.
// A sketch whose files, core generation, options and host core did not change is not built
// again: the firmware of its cache folder is given at once. Lives on the thread it was made in.
class ServiceCompilation : public QObject
{
    Q_OBJECT
public:
    explicit ServiceCompilation(QObject *parent = nullptr);
    ~ServiceCompilation() override; // stops a running build

    // Starts a build of the sketch at `chemin` (folder, .ino or platformio.ini); a running one is
    // cancelled. `termine` always follows, from the event loop.
    void compiler(const QString &chemin, const OptionsCompilation &options = {});
    void annuler();
    bool enCours() const;

    void setOutil(const OutilFirmware &outil) { m_outil = outil; }

    // The cache folder of a sketch: $XDG_CACHE_HOME/velorin/<name>-<hash of its path>.
    static QString dossierCache(const QString &dossierCroquis);
    // Digest of what decides the firmware: the files' names and contents, the options and the
    // identity of the host core and tools (size and date), so that a rebuilt Velorin counts.
    static QByteArray empreinte(const QString &dossierCroquis, const OptionsCompilation &options,
                                const OutilFirmware &outil);

    // Blocking form for commands: runs an event loop until the build ends.
    static ResultatCompilation compilerEtAttendre(const QString &chemin,
                                                  const OptionsCompilation &options = {});
    // Several sketches, `travaux` builds at a time (0: one per core); results in the given order.
    // When `arret` turns true (polled), running builds are stopped and the rest are Annule.
    static QList<ResultatCompilation> compilerPlusieurs(const QStringList &chemins, int travaux,
                                                        const OptionsCompilation &options = {},
                                                        const std::function<bool()> &arret = {});

signals:
    // pourcent 0..100 and the French name of the stage.
    void progression(int pourcent, const QString &etape);
    void termine(const ResultatCompilation &resultat);

private:
    void fin(QProcess *processus, int code, bool plante);
    void lisSortie();
    void livre(const ResultatCompilation &resultat);

    OutilFirmware m_outil;
    QProcess *m_processus = nullptr;
    ResultatCompilation m_courant;
    QString m_sortie;
    QByteArray m_empreinte;
    QByteArray m_tampon;
    QElapsedTimer m_chrono;
    // The running build's temporary folder (its TMPDIR), removed once it and its children are gone.
    std::unique_ptr<QTemporaryDir> m_temporaire;
};
