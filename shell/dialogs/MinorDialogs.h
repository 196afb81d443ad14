#pragma once
// The wizard's secondary buttons: each shows its dialog modally and frees it when it closes. Failures are
// shown in a message box and go no further.

#include <string>

#include "platform/korvan/Korvan_TLB.h"

class QWidget;
namespace ParvekSettings {
class TSettings;
}

void ShowAboutDialog(QWidget* aParent);
void ShowSettingsDialog(QWidget* aParent, ParvekSettings::TSettings* aSettings);
// The dialog is not shown when its Init fails (no vector map for the id).
void ShowRemoveDuplicatesDialog(QWidget* aParent, TRef<IKorvanApplication> anKorvan, const std::string& aMapGUID);
