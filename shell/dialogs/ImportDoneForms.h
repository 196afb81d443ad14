#pragma once
// The end of an import: its summary and a way to the log. Nothing opens it yet.

#include "shell/controls/FormUtils.h"

class QPlainTextEdit;
class QPushButton;

class TImportDoneForm : public TExForm {
public:
  explicit TImportDoneForm(QWidget* aParent = nullptr);

  QPlainTextEdit* SummaryMemo;
  QPushButton* LogButton;
  QPushButton* CloseButton;
};
