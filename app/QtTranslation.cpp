// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void LoadQtTranslation(QCoreApplication &application)
{
    // Parented to the application, so an installed translator lives as long as the application and
    // is deleted with it.
    auto *translator = new QTranslator(&application);
    // Looks for a qtbase file for the locale's languages in Qt's translations folder; when none
    // loads, the translator is deleted at once.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
