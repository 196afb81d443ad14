/*
 * Builds the debug dialog. A splitter holds a captioned class list on the left and a flat object
 * tree on the right. An F5 action is registered on the form, but nothing here connects it to a
 * handler.
 */
#include "shell/dialogs/DebugForms.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

TDebugForm::TDebugForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("DebugForm"));
  setWindowTitle(QStringLiteral("Отладка"));
  Splitter = new QSplitter(this);
  auto* classes = new QWidget(Splitter);
  ClassesListBox = new QListWidget(classes);
  ClassesListBox->setObjectName(QStringLiteral("ClassesListBox"));
  auto* classesLayout = new QVBoxLayout(classes);
  // Zero margins keep the caption and list flush with the splitter pane.
  classesLayout->setContentsMargins(0, 0, 0, 0);
  classesLayout->addWidget(new QLabel(QStringLiteral("Классы"), classes));
  classesLayout->addWidget(ClassesListBox);
  ObjectsListView = new QTreeWidget(Splitter);
  ObjectsListView->setObjectName(QStringLiteral("ObjectsListView"));
  // No root decoration makes the tree look like a plain report list.
  ObjectsListView->setRootIsDecorated(false);
  Splitter->addWidget(classes);
  Splitter->addWidget(ObjectsListView);
  UpdateAction = new QAction(this);
  UpdateAction->setObjectName(QStringLiteral("UpdateAction"));
  UpdateAction->setShortcut(QKeySequence(Qt::Key_F5));
  // Adding the action to the form makes its F5 shortcut work while the form's window is active.
  addAction(UpdateAction);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter);
}
