// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boitecompilation.h"
#include "croquis.h"
#include "diagnostics.h"
#include "recettecompilation.h"
#include "tamponcompilation.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QProcess;

// How to build a sketch.
struct OptionsCompilation
{
    int noyau = 0; // Arduino-ESP32 generation 2 or 3; 0: 3, or what platformio.ini asks
    QString sortie; // build folder; empty: the user's cache folder of this sketch
    bool forcer = false; // build even when nothing changed
    bool debogage = false; // for the debugger: -O0 -g
    // Where the box cannot be made, build unconfined (only when the caller says so).
    bool sansIsolation = false;
    qint64 limiteMs = 120'000; // wall time of the whole build
    qint64 limiteMemoire = 2LL << 30; // [bytes] address space of the compiler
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
    int noyau = 0; // the core generation built for
    bool isole = false; // built in the box
    QStringList lus; // files outside the sketch the compiler read
};
Q_DECLARE_METATYPE(ResultatCompilation)

// Builds sketches into firmwares, one at a time: each translation unit (the joined .ino files,
// the .cpp and .c files) compiled, then linked against the host core, in the box
// (BoiteCompilation), the sketch seen through a copy of its files. A sketch whose files, the files
// the compiler read, the options and the host core did not change is not built again: the outcome
// of the last build (its firmware, or its diagnostics) is given at once. Lives on the thread it
// was made in.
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

    // The cache folder of a sketch: $XDG_CACHE_HOME/velorin/<name>-<hash of its path>.
    static QString dossierCache(const QString &dossierCroquis);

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
    struct Etape
    {
        QStringList commande;
        int pourcent;
        QString nom;
    };

    // The outcome of the last build, its stamp still true.
    void livreLeCache();
    // Checks the sketch, copies it for the box, joins its .ino files and plans the steps; a French
    // message when nothing can be built.
    QString prepare(const croquis::Disposition &d, const ParametresRecette &p);
    QString copieCroquis();
    void planifie(const croquis::Disposition &d, const ParametresRecette &p, const QStringList &unites);
    void etapeSuivante();
    void finEtape(QProcess *p, int code, bool plante);
    void conclus(bool compile);
    void arrete(const QString &message);
    void arreteProcessus();
    void livre(const ResultatCompilation &resultat);
    static QString messageEchec(const ResultatCompilation &r);

    NoyauHote m_noyau;
    QProcess *m_processus = nullptr;
    std::unique_ptr<QTemporaryDir> m_copie;
    BoiteCompilation m_boite;
    QList<Etape> m_etapes;
    QStringList m_fichiersD;
    QString m_elf; // the linked firmware
    QString m_image; // what is packed (stripped unless for the debugger)
    ResultatCompilation m_courant;
    TamponCompilation m_tampon;
    QString m_sortie;
    QString m_travail; // <sortie>/.velorin: objects, dependency lists, the joined sketch
    QTimer m_limite;
    OptionsCompilation m_options;
    QElapsedTimer m_chrono;
};
