#pragma once
// The special editor of zoned local systems ("MSK"): the system's name and its zones, each zone edited
// in the coordinate-system dialog, with a test of the whole system against the catalog.

#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/CoordinateSystems/KorvanCoordinateSystems.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TXListView;

class TMSKCoordinateSystemEditor : public TCoordinateSystemCustomEditor {
public:
  // Bad zone parameters raise the zoned reading error before the dialog is shown.
  bool Edit(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog, TCoordinateReferenceDef& aCoordinateReference) override;
};

class TMSKCoordinateSystemEditorForm : public TExForm {
public:
  explicit TMSKCoordinateSystemEditorForm(QWidget* aParent = nullptr);

  // The def's zones are read from its parameters (bad parameters raise).
  void Init(TCoordinateSystemCatalog* aCatalog, const TCoordinateReferenceDef& aCoordinateReference);
  // The name and the zones in list order written into the def.
  TCoordinateReferenceDef GetCoordinateReference();
  const TMSKCoordinateReference& CoordinateReference() const { return *FCoordinateReference; }

  // How a zone is entered: by datum only, with an area of definition, never itself zoned.
  static TCoordinateSystemEditorConfiguration ZoneConfiguration();

  // Handlers; they raise, the controls show what they raise.
  void AddZoneActionExecute();
  void ChangeZoneActionExecute();
  void RemoveZoneActionExecute();
  void TestCompositeButtonClick();
  void OkButtonClick();

  QLineEdit* CoordinateNameEdit;
  TXListView* ListView;
  QAction* AddZoneAction;
  QAction* ChangeZoneAction;
  QAction* RemoveZoneAction;
  QPushButton* AddButton;
  QPushButton* ChangeButton;
  QPushButton* RemoveButton;
  QPushButton* TestCompositeButton;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QMenu* PopupMenu;

private:
  void Apply();
  void ShowReference();
  void FillZoneList();
  void UpdateActions();
  TCoordinateReference* SelectedZone() const;

  TCoordinateSystemCatalog* FCatalog = nullptr;
  TRef<TMSKCoordinateReference> FCoordinateReference;
};
