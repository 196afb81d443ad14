#pragma once
// The end of an import: its summary and a way to the log. Nothing opens it yet.

#include "Libraries/Controls/FormUtils.h"

class QPlainTextEdit;
class QPushButton;

class TImportDoneForm : public TExForm {
public:
  explicit TImportDoneForm(QWidget* aParent = nullptr);

  QPlainTextEdit* SummaryMemo;
  QPushButton* LogButton;
  QPushButton* CloseButton;
};
