/*
 * Builds the two-value item dialogs. TTrPointForm places labelled X and Y float edits, both
 * starting at the given value, beside OK and Cancel buttons at fixed pixel positions.
 * SetUpOkCancel, also used by the rotation dialog, connects the buttons so they close the modal
 * form with mrOk or mrCancel.
 */
#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"

#include <QLabel>
#include <QPushButton>

#include "Libraries/Controls/GraphicComponents.h"

namespace {

TFloatEdit* MakeValueEdit(QWidget* aParent, const char* aName, int aLeft, int aTop, double aValue) {
  auto* edit = new TFloatEdit(aParent);
  edit->setObjectName(QString::fromLatin1(aName));
  edit->setGeometry(aLeft, aTop, 121, 21);
  // The edits show up to 14 decimals with trailing zeros dropped, and an invalid text appears in
  // red.
  edit->SetTruncZeros(true);
  edit->SetErrorFontColor(Qt::red);
  edit->SetPrecision(14);
  // The value is set after the precision so it renders with 14 decimals; SetValue fires no change
  // event.
  edit->SetValue(aValue);
  return edit;
}

QLabel* MakeLabel(QWidget* aParent, const char* aName, const char* aText, int aLeft, int aTop) {
  auto* label = new QLabel(QString::fromUtf8(aText), aParent);
  label->setObjectName(QString::fromLatin1(aName));
  label->move(aLeft, aTop);
  return label;
}

} // namespace

void SetUpOkCancel(TExForm& aForm, QPushButton*& anOk, QPushButton*& aCancel) {
  anOk = new QPushButton(QStringLiteral("ОК"), &aForm);
  anOk->setObjectName(QStringLiteral("Ok"));
  anOk->setDefault(true);
  // The form is the connection's context object, so the lambda's reference to the form is dropped
  // together with the form.
  QObject::connect(anOk, &QPushButton::clicked, &aForm, [&aForm] { aForm.CloseModal(mrOk); });
  aCancel = new QPushButton(QStringLiteral("Отмена"), &aForm);
  aCancel->setObjectName(QStringLiteral("Cancel"));
  QObject::connect(aCancel, &QPushButton::clicked, &aForm, [&aForm] { aForm.CloseModal(mrCancel); });
}

TTrPointForm::TTrPointForm(QWidget* aParent, std::string_view aCaption, double anInitialValue) : TExForm(aParent) {
  setWindowTitle(QStr(aCaption));
  setFixedSize(268, 71);
  XLabel = MakeLabel(this, "XLabel", "По Х:", 12, 16);
  YLabel = MakeLabel(this, "YLabel", "По Y:", 12, 44);
  X = MakeValueEdit(this, "X", 52, 12, anInitialValue);
  Y = MakeValueEdit(this, "Y", 52, 40, anInitialValue);
  SetUpOkCancel(*this, Ok, Cancel);
  // The geometry is set after SetUpOkCancel because that function only creates the buttons and
  // leaves their placement to each dialog.
  Ok->setGeometry(188, 12, 70, 23);
  Cancel->setGeometry(188, 40, 70, 23);
}
