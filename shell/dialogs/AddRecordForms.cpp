/*
 * Builds the add-record dialog. It holds a one-line edit for the cadastral number, a memo for the
 * coordinate-system text, and OK and Cancel buttons, all stacked in one vertical layout. The
 * buttons close the dialog through CloseModal with mrOk or mrCancel. The constructor neither fills
 * nor checks any field.
 */
#include "shell/dialogs/AddRecordForms.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAddRecordForm::TAddRecordForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("AddRecordForm"));
  setWindowTitle(QStringLiteral("Добавление записи"));
  CadNumberEdit = new QLineEdit(this);
  CadNumberEdit->setObjectName(QStringLiteral("CadNumberEdit"));
  CoordinateSystemMemo = new QPlainTextEdit(this);
  CoordinateSystemMemo->setObjectName(QStringLiteral("CoordinateSystemMemo"));
  // No wrapping and always-visible scroll bars let long description lines scroll sideways instead
  // of breaking.
  CoordinateSystemMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  CoordinateSystemMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CoordinateSystemMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  // The box emits accepted and rejected for the buttons added with AcceptRole and RejectRole.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { CloseModal(mrOk); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { CloseModal(mrCancel); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Кадастровый номер:"), this));
  layout->addWidget(CadNumberEdit);
  layout->addWidget(new QLabel(QStringLiteral("Описание системы координат:"), this));
  layout->addWidget(CoordinateSystemMemo);
  layout->addWidget(buttons);
}
