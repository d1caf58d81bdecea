#include "parametres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString &dossierImpose()
{
    static QString dossier;
    return dossier;
}

bool ecrivable(const QString &dossier, const QString &fichier)
{
    const QFileInfo f(fichier);
    if (f.exists())
        return f.isWritable();
    return QFileInfo(dossier).isDir() && QFileInfo(dossier).isWritable();
}

} // namespace

void definirDossierIni(const QString &dossier)
{
    dossierImpose() = dossier;
}

QString fichierIni()
{
    const QString dossier
        = dossierImpose().isEmpty() ? QCoreApplication::applicationDirPath() : dossierImpose();
    const QString fichier = dossier + QStringLiteral("/velorin.ini");
    if (ecrivable(dossier, fichier))
        return fichier;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return fichier;
    QDir().mkpath(config);
    return config + QStringLiteral("/velorin.ini");
}

void sauverValeur(const QString &cle, const QString &valeur)
{
    QSettings s(fichierIni(), QSettings::IniFormat);
    s.setValue(cle, valeur);
}

QString lireValeur(const QString &cle)
{
    QSettings s(fichierIni(), QSettings::IniFormat);
    return s.value(cle).toString();
}

void sauverDernierFirmware(const QString &chemin)
{
    sauverValeur(QStringLiteral("Firmware/dernier"), chemin);
}

QString dernierFirmware()
{
    return lireValeur(QStringLiteral("Firmware/dernier"));
}

void sauverDerniereZorvelle(const QString &chemin)
{
    sauverValeur(QStringLiteral("Zorvelle/dernier"), chemin);
}

QString derniereZorvelle()
{
    return lireValeur(QStringLiteral("Zorvelle/dernier"));
}

void sauverDernierePiste(const QString &chemin)
{
    sauverValeur(QStringLiteral("Piste/dernier"), chemin);
}

QString dernierePiste()
{
    return lireValeur(QStringLiteral("Piste/dernier"));
}

void sauverDialogueSysteme(bool systeme)
{
    QSettings s(fichierIni(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Firmware/dialogueSysteme"), systeme);
}

bool dialogueSysteme()
{
    QSettings s(fichierIni(), QSettings::IniFormat);
    return s.value(QStringLiteral("Firmware/dialogueSysteme"), true).toBool();
}
