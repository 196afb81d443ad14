#pragma once
// A record of the per-district table: a cadastral number and the description of its coordinate system.
// Nothing opens it yet.

#include "Libraries/Controls/FormUtils.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TAddRecordForm : public TExForm {
public:
  explicit TAddRecordForm(QWidget* aParent = nullptr);

  QLineEdit* CadNumberEdit;
  QPlainTextEdit* CoordinateSystemMemo;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};
