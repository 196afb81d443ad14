#pragma once
// Qt's own texts (standard dialogs, message-box buttons) in the language of the host's and the add-ons'
// forms.

class QLocale;
class QTranslator;

// Installs Qt's translation of its base module for aLocale from Qt's translations folder. Answers the
// installed translator (owned by the application), or nil when Qt has none for that language.
QTranslator* InstallQtTranslations(const QLocale& aLocale);
// Qt's texts in Russian, the language of the host's and the add-ons' own texts, whatever the user's
// locale: InstallQtTranslations of Russian.
QTranslator* InstallHostQtTranslations();
