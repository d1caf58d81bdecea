// SPDX-License-Identifier: GPL-3.0-or-later
#include "installationarduino.h"

#include "recettecompilation.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace installationarduino {

namespace {

QString carnetParDefaut()
{
    const QString maison = QDir::homePath();
    QFile preferences(maison + QStringLiteral("/.arduino15/preferences.txt"));
    QString carnet;
    if (preferences.open(QIODevice::ReadOnly)) {
        while (!preferences.atEnd()) {
            const QString l = QString::fromUtf8(preferences.readLine()).trimmed();
            if (l.startsWith(QLatin1String("sketchbook.path=")))
                carnet = l.mid(16);
        }
    }
    return carnet.isEmpty() ? maison + QStringLiteral("/Arduino") : carnet;
}

QString modele(const NoyauHote &noyau)
{
    for (const QString &d :
         { QStringLiteral(VELORIN_SOURCE_DIR "/packaging/arduino/velorin/esp32"),
           noyau.bibliotheques + QStringLiteral("/../../share/velorin/arduino/velorin/esp32") }) {
        if (QFileInfo::exists(d + QStringLiteral("/platform.txt.in")))
            return QDir(d).absolutePath();
    }
    return QString();
}

QString programmeVelorin(const NoyauHote &noyau)
{
    const QString ici = noyau.bibliotheques + QStringLiteral("/velorin");
    if (QFileInfo(ici).isExecutable())
        return ici;
    const QString trouve = QStandardPaths::findExecutable(QStringLiteral("velorin"));
    return trouve.isEmpty() ? QStringLiteral("velorin") : trouve;
}

} // namespace

bool installe(const QString &carnetDonne, QString *message)
{
    const NoyauHote noyau = NoyauHote::trouve();
    const QString source = modele(noyau);
    if (source.isEmpty()) {
        *message = QStringLiteral("modèle de carte Arduino introuvable");
        return false;
    }
    const QString carnet = carnetDonne.isEmpty() ? carnetParDefaut() : QDir(carnetDonne).absolutePath();
    const QString dest = carnet + QStringLiteral("/hardware/velorin/esp32");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString relatif = QDir(source).relativeFilePath(f);
        QString cible = dest + QLatin1Char('/') + relatif;
        QDir().mkpath(QFileInfo(cible).absolutePath());
        QFile entree(f);
        if (!entree.open(QIODevice::ReadOnly)) {
            *message = QStringLiteral("lecture impossible : %1").arg(f);
            return false;
        }
        QByteArray texte = entree.readAll();
        if (relatif == QLatin1String("platform.txt.in")) {
            cible.chop(3);
            texte.replace("@VELORIN_FIRMWARE@", QCoreApplication::applicationFilePath().toUtf8())
                .replace("@VELORIN_PROGRAM@", programmeVelorin(noyau).toUtf8())
                .replace("@VELORIN_HEADERS@", noyau.entetes.toUtf8())
                .replace("@VELORIN_LIB@", noyau.bibliotheques.toUtf8())
                .replace("@VELORIN_VERSION@", "1.0.0");
        }
        QFile sortie(cible);
        if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate) || sortie.write(texte) != texte.size()) {
            *message = QStringLiteral("écriture impossible : %1").arg(cible);
            return false;
        }
    }
    *message = QStringLiteral("Carte Velorin installee pour l'IDE Arduino : %1").arg(dest);
    return true;
}

} // namespace installationarduino
