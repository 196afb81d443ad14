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
    if (!Translator) return;
    QCoreApplication::removeTranslator(Translator);
    delete Translator;
  }
};

QString Translated(const char* aContext, const char* aText) {
  return QCoreApplication::translate(aContext, aText);
}

TEST(HostTranslationsTest, QtsStandardDialogsSpeakTheUsersLanguage) {
  ASSERT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  {
    const TInstalled russian{InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia))};
    ASSERT_NE(russian.Translator, nullptr);
    for (const auto& [context, text] : {std::pair{"QFileDialog", "Look in:"}, {"QFileDialog", "File &name:"},
                                        {"QFileDialog", "&Open"}, {"QPlatformTheme", "Cancel"}}) {
      const QString shown = Translated(context, text);
      EXPECT_NE(shown, QString::fromLatin1(text)) << context << " " << text;
      EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << shown.toStdString();
    }
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), Translated("QFileDialog", "Look in:"));
  }
  // Gone with the translator.
  EXPECT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(HostTranslationsTest, NoTranslationForALanguageQtDoesNotSpeak) {
  const TInstalled none{InstallQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica))};
  EXPECT_EQ(none.Translator, nullptr);
  EXPECT_EQ(Translated("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

} // namespace
