// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "servicecompilation.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// The sketch open in the app: built when opened or asked, and after every save when asked
// (editors that replace the file by a rename are followed too).
class SuiviCroquis : public QObject
{
    Q_OBJECT
public:
    enum Raison { Ouverture, Recompilation, Enregistrement };
    Q_ENUM(Raison)

    explicit SuiviCroquis(QObject *parent = nullptr);

    // Builds the sketch at `chemin` (folder, .ino or platformio.ini) and follows it.
    void ouvrir(const QString &chemin);
    // Builds the open sketch again, even unchanged, and hands it over.
    void recompiler();
    QString dossier() const { return m_dossier; }

    void setRecompilationAuto(bool oui);
    bool recompilationAuto() const { return m_auto; }

    ServiceCompilation &service() { return m_service; }
    OptionsCompilation options;
    // Quiet time after a save before building [ms]: editors write in several steps.
    int attenteMs = 150;

signals:
    void progression(int pourcent, const QString &etape);
    // Every build that ended, failed ones included.
    void compilationTerminee(const ResultatCompilation &resultat, SuiviCroquis::Raison raison);
    // A firmware to load: built, or taken from the cache on opening or asked rebuild
    // (a save that changed nothing gives none).
    void firmwarePret(const QString &firmware, SuiviCroquis::Raison raison);

private:
    void lance(Raison raison);
    void surveille();
    void fini(const ResultatCompilation &resultat);

    ServiceCompilation m_service;
    QFileSystemWatcher m_veilleur;
    QTimer m_attente;
    QString m_dossier;
    QStringList m_lus; // files outside the sketch its last build read
    Raison m_raison = Ouverture;
    bool m_auto = false;
};
