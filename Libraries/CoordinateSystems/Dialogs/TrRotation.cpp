/*
 * The rotation dialog has a degree-based angle edit with a visible unit selector and 14 decimals,
 * plus OK and Cancel buttons from SetUpOkCancel. Its controls sit at fixed pixel positions, which
 * LayoutParts shifts by however far the form is wider than 358.
 */
#include "Libraries/CoordinateSystems/Dialogs/TrRotation.h"

#include <QLabel>
#include <QPushButton>

#include "Libraries/CoordinateSystems/Dialogs/AngleEdits.h"
#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"

TTrRotationForm::TTrRotationForm(QWidget* aParent) : TExForm(aParent) {
  setWindowTitle(QStringLiteral("Поворот"));
  Label1 = new QLabel(QStringLiteral("Угол"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(7, 15);
  AngleEdit = new TAngleEdit(this);
  AngleEdit->setObjectName(QStringLiteral("AngleEdit"));
  AngleEdit->SetViewType(avtDegree);
  AngleEdit->SetViewTypeBoxVisible(true);
  AngleEdit->SetPrecision(14);
  AngleEdit->SetEditorColor(palette().color(QPalette::Base));
  // The template replaces the edit's default not-a-number text.
  AngleEdit->SetErrorTemplate("Введенное значение не является числом");
  SetUpOkCancel(*this, Ok, Cancel);
  // The size is fixed before the first LayoutParts, so width() is 358 there and right comes out as
  // 0.
  setFixedSize(358, 73);
  LayoutParts();
}

// The angle edit stretches with the form; the buttons keep to its right side.
void TTrRotationForm::resizeEvent(QResizeEvent* anEvent) {
  TExForm::resizeEvent(anEvent);
  LayoutParts();
}

void TTrRotationForm::LayoutParts() {
  // The extra width over the designed 358 pixels. For example, at width 400, right is 42, the edit
  // becomes 277 wide and the buttons move to x=321.
  const int right = width() - 358;
  AngleEdit->setGeometry(38, 11, 235 + right, AngleEdit->height());
  Ok->setGeometry(279 + right, 11, 71, 23);
  Cancel->setGeometry(279 + right, 40, 71, 23);
}
