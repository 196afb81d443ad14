#pragma once
// The control on which the user builds an affine transformation as a list of elementary operations:
// the list with buttons and a context menu to add, change, delete, clear, reorder, copy and paste.

#include <QWidget>
#include <memory>

#include "Libraries/CoordinateSystems/Transformer.h"

class QMenu;
class QPushButton;
class QTreeWidget;
class TStream;

class TTransformControl : public QWidget {
public:
  explicit TTransformControl(QWidget* aParent = nullptr);
  ~TTransformControl() override;

  // Identity, then every item in list order.
  void GetTransform(TCoordSpace& aTransform) const;
  // aData takes a copy of the list.
  void GetData(TTransformData& aData) const;
  // The list takes a copy of aData, as one change.
  void SetData(const TTransformData& aData);
  // Refreshes the rows but fires neither event.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  // Empties the list, as one change, without asking.
  void Clear();
  const TTransformData& Items() const { return *FItems; }

  // Before the first change of an update, and after an update in which the list changed.
  void SetOnChanging(TNotifyEvent anEvent) { FOnChanging = std::move(anEvent); }
  void SetOnChanged(TNotifyEvent anEvent) { FOnChanged = std::move(anEvent); }

  // The commands of the buttons and the menu. An add shows the kind's dialog with a new item and, on
  // OK, appends a copy; it answers the appended item or nil.
  TTransformItem* AddTranslation();
  TTransformItem* AddScaling();
  TTransformItem* AddRotation();
  TTransformItem* AddShear();
  // Shows the selected item in its dialog; on OK the item takes the values. Answers whether OK was chosen.
  bool ChangeSelected();
  // Deletes the selected item, after asking when aConfirm (the menu asks, the button does not).
  void DeleteSelected(bool aConfirm);
  void MoveUp();
  void MoveDown();
  // The list under the private format and, when its matrix decomposes, its parameters as text.
  void CopyToClipboard();
  // No transform list on the clipboard raises Exception; a corrupt one leaves the list unchanged.
  void PasteFromClipboard();

  // Index of the selected row, or -1; selecting -1 clears the selection.
  int SelectedIndex() const;
  void SetSelectedIndex(int anIndex);
  QTreeWidget* ListView() const { return FTrLV; }
  QMenu* PopupMenu() const { return FPopupMenu; }

protected:
  void resizeEvent(QResizeEvent* anEvent) override;

private:
  void BeginUpdate();
  void EndUpdate();
  void ListChanged();
  void RebuildRows();
  // After the outermost EndUpdate (when the rows are rebuilt) the row of anItem is selected.
  void SelectAfterUpdate(const TTransformItem* anItem);
  template <class TItem> TTransformItem* AddItem();
  bool EditItem(TTransformItem& anItem);
  void BuildMenu();
  // The buttons' commands.
  void AddTranslationCommand();
  void AddScalingCommand();
  void AddRotationCommand();
  void AddShearCommand();
  void ChangeCommand();
  void DeleteCommand();
  QPushButton* AddButton(const char* aCaption, int aTop, void (TTransformControl::*aCommand)());

  std::unique_ptr<TTransformData> FItems;
  QTreeWidget* FTrLV;
  QMenu* FPopupMenu;
  QWidget* FRightPanel;
  QPushButton* FAddTranslationBtn;
  QPushButton* FAddScalingBtn;
  QPushButton* FAddRotationBtn;
  QPushButton* FAddShearBtn;
  QPushButton* FChangeBtn;
  QPushButton* FDeleteBtn;
  QPushButton* FClearBtn;
  QPushButton* FUpBtn;
  QPushButton* FDownBtn;
  TNotifyEvent FOnChanging;
  TNotifyEvent FOnChanged;
  int FUpdateCount = 0;
  bool FChanged = false;
  bool FDestroying = false;
  bool FSelectPending = false;
  const TTransformItem* FSelectItem = nullptr;
  double FScale = 1;
};
