#pragma once
// The dialog in which the user chooses or enters one coordinate system: from the catalog's predefined
// list with a word filter, or by caption, format, parameters, area of definition and axis swap; with
// clipboard copy and paste as a CSV row, a test against the catalog, and special editors per format.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/Controls/FormUtils.h"
#include "Libraries/QelLib/foundation/AClasses.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCoordinateSystemCatalog;
class TEditorHint;
class TTimerBasedDelayedEvent;

enum TCoordinateSystemEditorOption : uint8_t {
  cseDisableNull,
  cseNeedBounds,
  cseDisableList,
  cseDisableSwitchXY,
  cseDisableHints,
  cseEnableEmpty,
  cseDisableCSRConstructor,
  cseDisableDatum,
  cseDisableCaption,
  cseDisableCopy,
  cseDisablePaste,
  cseDisableDatumType,
  cseDisableBounds,
};

// A set of options, one bit per option in the order above.
class TCoordinateSystemEditorOptions {
public:
  TCoordinateSystemEditorOptions() = default;
  TCoordinateSystemEditorOptions(std::initializer_list<TCoordinateSystemEditorOption> anOptions) {
    for (TCoordinateSystemEditorOption option : anOptions) Include(option);
  }
  bool Contains(TCoordinateSystemEditorOption anOption) const { return FBits & (1u << anOption); }
  void Include(TCoordinateSystemEditorOption anOption) { FBits = static_cast<uint16_t>(FBits | (1u << anOption)); }
  uint16_t Bits() const { return FBits; }

private:
  uint16_t FBits = 0;
};

struct TCoordinateSystemEditorConfiguration {
  TCoordinateSystemEditorOptions Options;
  // A format left out of the format list.
  std::string FiltredFormat;

  static TCoordinateSystemEditorConfiguration CreateFrom(TCoordinateSystemEditorOptions aOptions,
                                                         std::string_view aFiltredFormat);
  // aFormat equals FiltredFormat ignoring case.
  bool FilterFormat(std::string_view aFormat) const;
};

// A special editor of the systems of one format.
class TCoordinateSystemCustomEditor : public TRefObject {
public:
  // True when the def was changed.
  virtual bool Edit(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog, TCoordinateReferenceDef& aCoordinateReference) = 0;
};

// Adds the editor of a format, or replaces the one registered under that name (ignoring case).
void RegisterCoordinateSystemCustomEditor(std::string_view aFormat, TCoordinateSystemCustomEditor* anEditor);
// The editor registered for aFormat, or nil.
TCoordinateSystemCustomEditor* FindCoordinateSystemCustomEditor(std::string_view aFormat);

class TCoordinateSystemEditorForm : public TExForm {
public:
  explicit TCoordinateSystemEditorForm(QWidget* aParent = nullptr);
  ~TCoordinateSystemEditorForm() override;

  void Init(TCoordinateSystemCatalog* aCatalog, const TCoordinateSystemEditorConfiguration& aConfiguration,
            const TCoordinateReferenceDef& aCoordinateReference);
  // The def being edited; after OK, the answer.
  const TCoordinateReferenceDef& CoordinateReference() const { return FCoordinateReference; }
  TCoordinateSystemCustomEditor* CustomEditor() const { return FCustomEditor.Get(); }
  TTimerBasedDelayedEvent& FilterChangedEvent() const { return *FFilterChangedEvent; }

  // Handlers of the form's controls; they raise, the controls show what they raise.
  void FilterEditChange();
  void ListViewDblClick();
  void TypeComboBoxChange();
  void FormatDescriptionButtonClick();
  void ClearButtonClick();
  void BoundsClearButtonClick();
  void CopyToBufferButtonClick();
  void CopyFromBufferButtonClick();
  void TestButtonClick();
  void CustomEditButtonClick();
  void OkButtonClick();

  QTabWidget* PageControl;
  QWidget* SelectTabSheet;
  QWidget* EditTabSheet;
  QLineEdit* FilterEdit;
  QTreeWidget* ListView;
  QLineEdit* NameEdit;
  QComboBox* TypeComboBox;
  QPushButton* FormatDescriptionButton;
  QPlainTextEdit* DatumMemo;
  QPushButton* ClearButton;
  QPushButton* CustomEditButton;
  QLineEdit* BoundsEdit;
  QPushButton* BoundsClearButton;
  QCheckBox* SwitchXY;
  QPushButton* CopyToBufferButton;
  QPushButton* CopyFromBufferButton;
  QPushButton* TestButton;
  QPushButton* OkButton;
  QPushButton* CancelButton;

protected:
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
  void BuildControls();
  void FillList();
  void FillFormats();
  void ShowDef(const TCoordinateReferenceDef& aDef);
  void UpdateCustomEditor();
  void ChoosePage();
  void ApplyConfiguration();
  TCoordinateReferenceDef ReadEntry() const;
  TCoordinateReferenceDef ReadValidatedEntry() const;
  // The def of a list entry: the local system's, or the attached reference's.
  TCoordinateReferenceDef EntryDef(const QTreeWidgetItem* anItem) const;
  bool Has(TCoordinateSystemEditorOption anOption) const { return FEditorConfiguration.Options.Contains(anOption); }

  TCoordinateSystemEditorConfiguration FEditorConfiguration;
  std::unique_ptr<TWordsFilter> FFilter;
  std::unique_ptr<TTimerBasedDelayedEvent> FFilterChangedEvent;
  TCoordinateSystemCatalog* FCatalog = nullptr;
  TCoordinateReferenceDef FCoordinateReference;
  TRef<TCoordinateSystemCustomEditor> FCustomEditor;
  TEditorHint* FFilterHint;
  TEditorHint* FNameHint;
  TEditorHint* FBoundsHint;
};

// The caption of the list's local-system entry.
constexpr std::string_view LocalCoordinateSystemCaption = "<Локальная система координат>";

// ExecuteCoordinateSystemEditor with no format left out.
bool ShowCoordinateSystemEditor(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog,
                                TCoordinateSystemEditorOptions aOptions, TCoordinateReferenceDef& aDef);
// Shows the dialog modally on aDef; on OK aDef takes the answer and the result is True.
bool ExecuteCoordinateSystemEditor(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog,
                                   const TCoordinateSystemEditorConfiguration& aConfiguration,
                                   TCoordinateReferenceDef& aDef);
