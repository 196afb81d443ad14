/*
 * Loads Qt's base-module translation into the running application, either for a given locale or
 * fixed to Russian for the host.
 */
#include "apps/korvan-host/HostTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

QTranslator* InstallQtTranslations(const QLocale& aLocale) {
  // The application is the parent, so it owns the translator once it is released. On any failure
  // the unique_ptr deletes it.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(aLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator.release();
}

QTranslator* InstallHostQtTranslations() { return InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)); }
