/*
 * Declares the rotation item's dialog; its controls are public so callers set and read the angle
 * directly.
 */
#pragma once
// Dialog of a rotation item.

#include "Libraries/Controls/FormUtils.h"

class QLabel;
class QPushButton;
class TAngleEdit;

class TTrRotationForm : public TExForm {
public:
  explicit TTrRotationForm(QWidget* aParent = nullptr);

  QLabel* Label1;
  TAngleEdit* AngleEdit;
  QPushButton* Ok;
  QPushButton* Cancel;

protected:
  void resizeEvent(QResizeEvent* anEvent) override;

private:
  void LayoutParts();
};
