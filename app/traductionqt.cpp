#include "traductionqt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

bool installeTraductionQt(const QLocale &locale, const QString &dossier)
{
    const QLocale langue = locale.language() == QLocale::C ? QLocale(QLocale::French, QLocale::France) : locale;
    auto *traducteur = new QTranslator(QCoreApplication::instance());
    if (!traducteur->load(langue, QStringLiteral("qtbase"), QStringLiteral("_"), dossier)
        || !QCoreApplication::installTranslator(traducteur)) {
        qDebug() << "Traduction Qt absente pour" << langue.name() << "dans" << dossier;
        delete traducteur;
        return false;
    }
    return true;
}

bool installeTraductionQt()
{
    return installeTraductionQt(QLocale::system(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
