// Qt's own texts (context menus, dialog buttons, the file dialog) in the
// user's language. The window's own texts are Russian whatever the locale;
// Qt's follow the locale where Qt has a translation for it.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace kavrel {

// Installs into `application` Qt's translation of its own texts for
// `locale` (qtbase_*.qm from Qt's translations folder), when there is one.
// Returns whether one was installed; without it Qt's texts stay English.
bool InstallQtTranslations(QCoreApplication& application,
                           const QLocale& locale = QLocale());

}  // namespace kavrel
