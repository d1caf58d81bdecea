// SPDX-License-Identifier: GPL-3.0-or-later
#include "suivicroquis.h"

#include "croquis.h"

#include <algorithm>

SuiviCroquis::SuiviCroquis(QObject *parent)
    : QObject(parent)
{
    m_attente.setSingleShot(true);
    connect(&m_attente, &QTimer::timeout, this, [this] {
        surveille();
        lance(Enregistrement);
    });
    const auto change = [this] {
        if (m_auto && !m_dossier.isEmpty())
            m_attente.start(attenteMs);
    };
    connect(&m_veilleur, &QFileSystemWatcher::fileChanged, this, change);
    connect(&m_veilleur, &QFileSystemWatcher::directoryChanged, this, change);
    connect(&m_service, &ServiceCompilation::progression, this, &SuiviCroquis::progression);
    connect(&m_service, &ServiceCompilation::termine, this, &SuiviCroquis::fini);
}

void SuiviCroquis::ouvrir(const QString &chemin)
{
    m_attente.stop();
    m_dossier = croquis::dossier(chemin);
    m_lus.clear();
    if (!m_veilleur.files().isEmpty())
        m_veilleur.removePaths(m_veilleur.files());
    if (!m_veilleur.directories().isEmpty())
        m_veilleur.removePaths(m_veilleur.directories());
    if (m_dossier.isEmpty()) {
        m_service.compiler(chemin, options); // says why it is not a sketch
        m_raison = Ouverture;
        return;
    }
    surveille();
    lance(Ouverture);
}

void SuiviCroquis::recompiler()
{
    if (!m_dossier.isEmpty())
        lance(Recompilation);
}

void SuiviCroquis::setRecompilationAuto(bool oui)
{
    m_auto = oui;
    if (!oui)
        m_attente.stop();
}

void SuiviCroquis::lance(Raison raison)
{
    m_raison = raison;
    OptionsCompilation o = options;
    // Asked by the user: built even when nothing seems changed.
    o.forcer = o.forcer || raison == Recompilation;
    m_service.compiler(m_dossier, o);
}

void SuiviCroquis::surveille()
{
    // A file replaced by a rename leaves the watcher: its folder's change brings it back here.
    // The files of the sketch, and those outside it the compiler read last time.
    QStringList chemins = croquis::dossiersSurveilles(m_dossier) + croquis::fichiers(m_dossier) + m_lus;
    const QStringList deja = m_veilleur.files() + m_veilleur.directories();
    chemins.erase(
        std::remove_if(chemins.begin(), chemins.end(), [&](const QString &c) { return deja.contains(c); }),
        chemins.end());
    if (!chemins.isEmpty())
        m_veilleur.addPaths(chemins);
}

void SuiviCroquis::fini(const ResultatCompilation &resultat)
{
    if (resultat.etat == ResultatCompilation::Annule)
        return;
    if (resultat.croquis == m_dossier) {
        // The toolchain's own headers are not the student's to save.
        QStringList lus = resultat.lus;
        lus.erase(std::remove_if(lus.begin(), lus.end(),
                                 [](const QString &f) { return f.startsWith(QLatin1String("/usr/")); }),
                  lus.end());
        if (lus != m_lus) {
            m_lus = lus;
            surveille();
        }
    }
    emit compilationTerminee(resultat, m_raison);
    if (resultat.etat != ResultatCompilation::Reussi)
        return;
    if (resultat.depuisCache && m_raison == Enregistrement)
        return;
    emit firmwarePret(resultat.firmware, m_raison);
}
