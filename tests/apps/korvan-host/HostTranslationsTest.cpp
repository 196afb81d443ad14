/*
 * Tests that installing a translator from the host's translation functions makes Qt's own texts
 * appear in Russian. InstallQtTranslations takes a locale, and InstallHostQtTranslations takes
 * none. Each returned translator is wrapped in TInstalled, so it is removed and freed when its
 * scope ends and later checks see Qt's English texts again. A text counts as Russian when it holds
 * a Cyrillic letter.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include "apps/korvan-host/HostTranslations.h"

namespace {

// Removes and frees an installed translator at the end of a test.
struct TInstalled {
  QTranslator* Translator;
  ~TInstalled() {
    // A null translator means nothing was installed, so there is nothing to remove or free.
    if (!Translator) return;
    QCoreApplication::removeTranslator(Translator);
    delete Translator;
  }
};

QString Translated(const char* aContext, const char* aText) {
  return QCoreApplication::translate(aContext, aText);
}

TEST(HostTranslationsTest, QtsStandardDialogsSpeakTheUsersLanguage) {
  // Checks the untranslated starting point, so that the equal check after the block proves the
  // translator was removed.
  ASSERT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  {
    // The braces limit how long TInstalled lives; its destructor runs at the closing brace.
    const TInstalled russian{InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia))};
    ASSERT_NE(russian.Translator, nullptr);
    for (const auto& [context, text] : {std::pair{"QFileDialog", "Look in:"}, {"QFileDialog", "File &name:"},
                                        {"QFileDialog", "&Open"}, {"QPlatformTheme", "Cancel"}}) {
      const QString shown = Translated(context, text);
      EXPECT_NE(shown, QString::fromLatin1(text)) << context << " " << text;
      // A text that merely differs from the source could still be in another language, so this
      // checks for a Cyrillic letter.
      EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << shown.toStdString();
    }
    QFileDialog dialog;
    // Makes the labels come from Qt's own dialog, which uses the installed translator.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), Translated("QFileDialog", "Look in:"));
  }
  // Gone with the translator.
  EXPECT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// The host's and the add-ons' own texts are Russian whatever the user's locale, and so are Qt's texts in
// the standard dialogs, the wizard's open dialog among them.
TEST(HostTranslationsTest, QtsStandardDialogsAreRussianWhateverTheUsersLocale) {
  // With a Russian system locale the check would pass even without the host's translations.
  if (QLocale::system().language() == QLocale::Russian) GTEST_SKIP() << "the user's locale is Russian here";
  const TInstalled installed{InstallHostQtTranslations()};
  ASSERT_NE(installed.Translator, nullptr);
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  for (const QFileDialog::DialogLabel label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::Accept, QFileDialog::Reject})
    EXPECT_TRUE(dialog.labelText(label).contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << dialog.labelText(label).toStdString();
}

TEST(HostTranslationsTest, NoTranslationForALanguageQtDoesNotSpeak) {
  const TInstalled none{InstallQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica))};
  // Qt has no Zulu translation, so the function returns null and TInstalled does nothing.
  EXPECT_EQ(none.Translator, nullptr);
  EXPECT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

} // namespace
