#pragma once

#include <QString>

// Typed access to "velorin.ini". Each call opens and closes its own QSettings.
// The file lives beside the executable; when that folder is not writable (an
// installed copy) it falls back to the user's configuration folder.

QString fichierIni();

void sauverValeur(const QString &cle, const QString &valeur);
QString lireValeur(const QString &cle);

void sauverDernierFirmware(const QString &chemin);
QString dernierFirmware();
void sauverDerniereZorvelle(const QString &chemin);
QString derniereZorvelle();
void sauverDernierePiste(const QString &chemin);
QString dernierePiste();
void sauverDialogueSysteme(bool systeme);
bool dialogueSysteme();

// Test seam: use this folder instead of the application folder (empty restores it);
// the fallback applies to it as well.
void definirDossierIni(const QString &dossier);
