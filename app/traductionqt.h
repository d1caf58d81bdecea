#pragma once

#include <QLocale>
#include <QString>

// Installs Qt's own translation ("qtbase_<language>") for the given locale from a folder, so
// that the standard dialogs and buttons speak the interface's language. A locale without a
// language (C, POSIX) counts as French, the interface's language. Returns whether a
// translation was found and installed; the translator belongs to the application.
bool installeTraductionQt(const QLocale &locale, const QString &dossier);

// The same for the system locale and Qt's translation folder.
bool installeTraductionQt();
