#pragma once
// The settings dialog for the styles of imported objects: a tree of object groups and their styles, and
// a button that opens the styling dialog of the chosen style.

#include "import/TParvekSettings.h"
#include "Libraries/Controls/FormUtils.h"

class QPushButton;
class QTabWidget;
class TXTreeNode;
class TXTreeView;

class TSettingsForm : public TExForm {
public:
  explicit TSettingsForm(QWidget* aParent = nullptr);
  ~TSettingsForm() override;

  // Keeps the settings object.
  void Init(ParvekSettings::TSettings* aSettings);
  ParvekSettings::TSettings* Settings() const { return FSettings.Get(); }

  // The style button is enabled exactly when a style (a node of the second level) is selected.
  void UpdateChangeStyleButton();
  // Opens the styling dialog of the selected style; closing it with OK runs the (empty) apply step.
  void ChangeStyleParameterBitBtnClick();

  QTabWidget* PageControl;
  TXTreeView* StylesXTreeView;
  QPushButton* ChangeStyleParameterBitBtn;
  QPushButton* OkButton;
  QPushButton* CancelButton;

private:
  static bool IsStyleNode(const TXTreeNode* aNode);
  void StyleDoubleClicked(TXTreeNode* aNode);

  TRef<ParvekSettings::TSettings> FSettings;
};
