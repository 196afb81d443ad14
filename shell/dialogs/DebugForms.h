#pragma once
// A developer's view of live objects: their classes beside a report of the objects. Nothing opens it yet.

#include "Libraries/Controls/FormUtils.h"

class QAction;
class QListWidget;
class QSplitter;
class QTreeWidget;

class TDebugForm : public TExForm {
public:
  explicit TDebugForm(QWidget* aParent = nullptr);

  QSplitter* Splitter;
  QListWidget* ClassesListBox;
  QTreeWidget* ObjectsListView;
  // F5; it has nothing to update from yet.
  QAction* UpdateAction;
};
