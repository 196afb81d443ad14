/*
 * Builds the import-done dialog: a read-only, frameless memo for the summary above a row of Log
 * and Close buttons. Only Close is connected, and it closes with mrCancel. The Log button has no
 * handler here.
 */
#include "shell/dialogs/ImportDoneForms.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TImportDoneForm::TImportDoneForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("ImportDoneForm"));
  setWindowTitle(QStringLiteral("Импорт завершен"));
  SummaryMemo = new QPlainTextEdit(this);
  SummaryMemo->setObjectName(QStringLiteral("SummaryMemo"));
  SummaryMemo->setReadOnly(true);
  SummaryMemo->setFrameShape(QFrame::NoFrame);
  LogButton = new QPushButton(QStringLiteral("Журнал..."), this);
  LogButton->setObjectName(QStringLiteral("LogButton"));
  CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseModal(mrCancel); });
  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  buttons->addStretch();
  buttons->addWidget(LogButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SummaryMemo);
  layout->addLayout(buttons);
}
