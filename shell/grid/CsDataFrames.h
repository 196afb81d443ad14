#pragma once
// The per-district coordinate-system table of the transformation page: districts (cadastral-number
// prefixes) and their coordinate systems edited in a grid, loaded from and saved to CSV files.

#include <QWidget>
#include <memory>
#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"

class QAction;
class QMenu;
class QPushButton;
class TCoordinateSystemCatalog;
class TCsDataList;
class TSimpleGrid;

class TCsDataFrame : public QWidget {
public:
  explicit TCsDataFrame(QWidget* aParent = nullptr);
  ~TCsDataFrame() override;

  // The table shown; the frame's own empty table until the wizard gives its own (not owned).
  TCsDataList& CsDataList() const { return *FCsDataList; }
  void SetCsDataList(TCsDataList* aList);
  // The catalog of the coordinate-system editor (not owned) and the system a new row copies.
  void SetCoordinateSystemCatalog(TCoordinateSystemCatalog* aCatalog) { FCoordinateSystemCatalog = aCatalog; }
  void SetSourceCoordinateReferences(const TCoordinateReferenceDef& aDef) { FSourceCoordinateReferences = aDef; }

  void UpdateCsActions();
  void RefreshCsGrid();
  // Column 1 opens the coordinate-system editor on a copy of the row's system; column 0 does nothing.
  void EditCsDataRow(int aCol, int aRow);
  // Appends the rows of a table file; a bad line raises and keeps the rows before it.
  void LoadCsDataFromFile(const std::string& aFileName);
  void SaveCsDataToFile(const std::string& aFileName);

  void AddCsActionExecute();
  void EditCsActionExecute();
  void DeleteCsActionExecute();
  void DuplicateCsActionExecute();
  void ClearCsListActionExecute();
  void LoadFromExcelFileBitBtnClick();
  void SaveToExcelFileBitBtnClick();

  TSimpleGrid* CsDataSimpleGrid;
  QPushButton* AddCsBitBtn;
  QPushButton* EditCsBitBtn;
  QPushButton* DeleteCsBitBtn;
  QPushButton* LoadFromExcelFileBitBtn;
  QPushButton* SaveToExcelFileBitBtn;
  QAction* AddCsAction;
  QAction* EditCsAction;
  QAction* DeleteCsAction;
  QAction* DuplicateCsAction;
  QAction* ClearCsListAction;
  QMenu* PopupMenu;

protected:
  void showEvent(QShowEvent* anEvent) override;

private:
  // The current table row, or -1.
  int CurrentRow() const;
  // Runs a user action; an exception is shown in a message box.
  void Run(void (TCsDataFrame::*anAction)());

  std::unique_ptr<TCsDataList> FOwnList;
  TCsDataList* FCsDataList;
  TCoordinateSystemCatalog* FCoordinateSystemCatalog = nullptr;
  TCoordinateReferenceDef FSourceCoordinateReferences;
};
