/*
 * A small non-modal window that says the wizard is not ready yet and, once Init has run, shows the
 * caption of the database's coordinate system; ShowWizard only calls ShowForm.
 */
#include "shell/ImportFormPlaceholder.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TImportFormPlaceholder::TImportFormPlaceholder(QWidget* aParent) : TNonModalForm(aParent) {
  setObjectName("ImportForm");
  setWindowTitle(QString::fromUtf8("Импорт файлов Талмира"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Мастер импорта ещё не готов."), this));
  FCsLabel = new QLabel(this);
  layout->addWidget(FCsLabel);
  auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  layout->addWidget(close, 0, Qt::AlignRight);
}

// Needs the label made by the constructor; called again, it replaces the application and system
// kept and rewrites the label.
void TImportFormPlaceholder::Init(TRef<IKorvanApplication> aKorvan, const TCoordinateReferenceDef& aDatabaseCs) {
  FKorvan = std::move(aKorvan);
  FDatabaseCs = aDatabaseCs;
  FCsLabel->setText(QString::fromUtf8("Система координат базы: ") + QString::fromStdString(aDatabaseCs.FCaption));
}

void TImportFormPlaceholder::ShowWizard() { ShowForm(); }
