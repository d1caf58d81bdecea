#pragma once

#include <QString>

// Typed access to "velorin.ini". Each call opens and closes its own QSettings.
// The file lives beside the executable; an installed copy (in <prefix>/lib/velorin),
// or one whose folder is not writable, uses the user's configuration folder instead.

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

// Test seam: use this folder instead of the application folder (empty restores it).
void definirDossierIni(const QString &dossier);
