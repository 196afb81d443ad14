#pragma once
// Dialogs of one two-valued transform item (translation; the scaling and shear dialogs build on it).

#include <string_view>

#include "Libraries/Controls/FormUtils.h"

class QLabel;
class QPushButton;
class TFloatEdit;

// A dialog with the float edits X and Y and OK/Cancel; checks nothing on OK.
class TTrPointForm : public TExForm {
public:
  TFloatEdit* X;
  TFloatEdit* Y;
  QLabel* XLabel;
  QLabel* YLabel;
  QPushButton* Ok;
  QPushButton* Cancel;

protected:
  TTrPointForm(QWidget* aParent, std::string_view aCaption, double anInitialValue);
};

class TTrTranslationForm : public TTrPointForm {
public:
  explicit TTrTranslationForm(QWidget* aParent = nullptr) : TTrPointForm(aParent, "Смещение", 0) {}
};

// The OK and Cancel buttons of the item dialogs: OK is the default and closes with mrOk, Cancel with
// mrCancel.
void SetUpOkCancel(TExForm& aForm, QPushButton*& anOk, QPushButton*& aCancel);
