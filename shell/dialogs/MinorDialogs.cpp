/*
 * Each Show function builds its dialog on the stack inside RunGuarded, runs any Init it needs, and
 * then shows it modally. The dialog is destroyed when the lambda returns.
 */
#include "shell/dialogs/MinorDialogs.h"

#include "shell/dialogs/AboutForms.h"
#include "shell/dialogs/RemoveDuplicatesForms.h"
#include "shell/dialogs/SettingsForms.h"

void ShowAboutDialog(QWidget* aParent) {
  RunGuarded([&] {
    TAboutForm form(aParent);
    ShowModalForm(form);
  });
}

void ShowSettingsDialog(QWidget* aParent, ParvekSettings::TSettings* aSettings) {
  RunGuarded([&] {
    TSettingsForm form(aParent);
    form.Init(aSettings);
    ShowModalForm(form);
  });
}

void ShowRemoveDuplicatesDialog(QWidget* aParent, TRef<IKorvanApplication> anKorvan, const std::string& aMapGUID) {
  RunGuarded([&] {
    TRemoveDuplicatesForm form(aParent);
    // Init runs before ShowModalForm, so an exception from it skips showing.
    form.Init(std::move(anKorvan), aMapGUID);
    ShowModalForm(form);
  });
}
