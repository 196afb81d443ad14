/*
 * A modal dialog picks a coordinate reference in one of two ways: from the catalog's predefined
 * list, narrowed by a word filter, or by entering a name, format, parameters, bounds and an axis
 * swap. Init takes the catalog, options and starting def, fills both pages and opens the page that
 * matches the def. OK validates the active page and stores the result in FCoordinateReference,
 * which ExecuteCoordinateSystemEditor copies to the caller. Custom editors are found by format
 * name in a registry that ignores case, with the built-in editors registered on first access. The
 * option flags tested through Has hide or disable parts of the form.
 */
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/Controls/ClipboardUtils.h"
#include "Libraries/CoordinateSystems/Dialogs/DelayEvents.h"
#include "Libraries/Controls/EditorHints.h"
#include "platform/rtl/TextCase.h"

// Called once, from EditorRegistry, the first time the registry is reached.
void RegisterBuiltInCoordinateSystemEditors();

namespace {

using TEditorRegistry = std::vector<std::pair<std::string, TRef<TCoordinateSystemCustomEditor>>>;

// The flag is set before the built-ins register, so a registration made from within that call
// reaches the registry without running the built-ins again.
TEditorRegistry& EditorRegistry() {
  static TEditorRegistry registry;
  static bool builtIns = false;
  if (!builtIns) {
    builtIns = true;
    RegisterBuiltInCoordinateSystemEditors();
  }
  return registry;
}

std::string Trimmed(const QString& aText) { return std::string(TrimText(StdStr(aText))); }

// Each predefined item stores a raw pointer to its catalog reference. The local-system item stores
// none and so gives null.
const TCoordinateReference* ReferenceOf(const QTreeWidgetItem* anItem) {
  return anItem ? static_cast<const TCoordinateReference*>(anItem->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// An index of -1, meaning no selection, gives null.
const TCoordinateReferenceFormat* FormatAt(const QComboBox* aBox, int anIndex) {
  return anIndex < 0 ? nullptr : static_cast<const TCoordinateReferenceFormat*>(aBox->itemData(anIndex).value<void*>());
}

QPushButton* MakeButton(QWidget* aParent, const char* aName, const char* aCaption) {
  auto* button = new QPushButton(QString::fromUtf8(aCaption), aParent);
  button->setObjectName(QString::fromLatin1(aName));
  // With auto-default off, Enter does not press whichever button has focus; OkButton alone is the
  // default.
  button->setAutoDefault(false);
  return button;
}

} // namespace

// ---- Configuration and registry ----

TCoordinateSystemEditorConfiguration TCoordinateSystemEditorConfiguration::CreateFrom(
    TCoordinateSystemEditorOptions aOptions, std::string_view aFiltredFormat) {
  return {aOptions, std::string(aFiltredFormat)};
}

bool TCoordinateSystemEditorConfiguration::FilterFormat(std::string_view aFormat) const {
  // True means the format is left out of the list; names are compared ignoring case.
  return SameText(aFormat, FiltredFormat);
}

void RegisterCoordinateSystemCustomEditor(std::string_view aFormat, TCoordinateSystemCustomEditor* anEditor) {
  TEditorRegistry& registry = EditorRegistry();
  // A format already registered under any letter case has its editor replaced, so each format
  // keeps one editor.
  for (auto& [format, editor] : registry)
    if (SameText(format, aFormat)) {
      editor = anEditor;
      return;
    }
  registry.emplace_back(std::string(aFormat), TRef<TCoordinateSystemCustomEditor>(anEditor));
}

// The registry keeps the reference; callers get the raw pointer.
TCoordinateSystemCustomEditor* FindCoordinateSystemCustomEditor(std::string_view aFormat) {
  for (auto& [format, editor] : EditorRegistry())
    if (SameText(format, aFormat)) return editor.Get();
  return nullptr;
}

// ---- Form ----

TCoordinateSystemEditorForm::TCoordinateSystemEditorForm(QWidget* aParent)
    : TExForm(aParent), FFilter(std::make_unique<TWordsFilter>()),
      FFilterChangedEvent(std::make_unique<TTimerBasedDelayedEvent>(200, [this](TObject*) {
        // Keystrokes within 200 ms of each other lead to one refill of the list.
        FillList();
        UpdateCustomEditor();
      })) {
  setWindowTitle(QStringLiteral("Выбор параметров проекции"));
  setSizeGripEnabled(true);
  resize(635, 506);
  setMinimumSize(500, 425);
  BuildControls();
}

TCoordinateSystemEditorForm::~TCoordinateSystemEditorForm() = default;

void TCoordinateSystemEditorForm::BuildControls() {
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setDocumentMode(true);

  SelectTabSheet = new QWidget;
  SelectTabSheet->setObjectName(QStringLiteral("SelectTabSheet"));
  FilterEdit = new QLineEdit(SelectTabSheet);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  // Lets navigation keys typed into the filter move the list, see eventFilter.
  FilterEdit->installEventFilter(this);
  ListView = new QTreeWidget(SelectTabSheet);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setHeaderLabels({QStringLiteral("Название")});
  ListView->setRootIsDecorated(false);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  {
    auto* layout = new QVBoxLayout(SelectTabSheet);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Фильтр:")));
    filterRow->addWidget(FilterEdit);
    layout->addLayout(filterRow);
    layout->addWidget(ListView);
  }
  PageControl->addTab(SelectTabSheet, QStringLiteral("Выбрать из списка"));

  EditTabSheet = new QWidget;
  EditTabSheet->setObjectName(QStringLiteral("EditTabSheet"));
  NameEdit = new QLineEdit(EditTabSheet);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  auto* parameters = new QGroupBox(QStringLiteral("Параметры"), EditTabSheet);
  TypeComboBox = new QComboBox(parameters);
  TypeComboBox->setObjectName(QStringLiteral("TypeComboBox"));
  FormatDescriptionButton = MakeButton(parameters, "FormatDescriptionButton", "?");
  DatumMemo = new QPlainTextEdit(parameters);
  DatumMemo->setObjectName(QStringLiteral("DatumMemo"));
  ClearButton = MakeButton(parameters, "ClearButton", "Очистить");
  CustomEditButton = MakeButton(parameters, "CustomEditButton", "Конструирование");
  {
    auto* layout = new QGridLayout(parameters);
    layout->addWidget(TypeComboBox, 0, 0);
    layout->addWidget(FormatDescriptionButton, 0, 1);
    layout->addWidget(DatumMemo, 1, 0, 3, 1);
    layout->addWidget(ClearButton, 1, 1);
    layout->addWidget(CustomEditButton, 2, 1);
  }
  auto* area = new QGroupBox(QStringLiteral("Область определения "), EditTabSheet);
  BoundsEdit = new QLineEdit(area);
  BoundsEdit->setObjectName(QStringLiteral("BoundsEdit"));
  BoundsClearButton = MakeButton(area, "BoundsClearButton", "Очистить");
  {
    auto* layout = new QHBoxLayout(area);
    layout->addWidget(new QLabel(QStringLiteral("Прямоугольник:")));
    layout->addWidget(BoundsEdit);
    layout->addWidget(BoundsClearButton);
  }
  SwitchXY = new QCheckBox(QStringLiteral("Координаты X и Y поменяны местами"), EditTabSheet);
  SwitchXY->setObjectName(QStringLiteral("SwitchXY"));
  CopyToBufferButton = MakeButton(EditTabSheet, "CopyToBufferButton", "Скопировать в буфер");
  CopyFromBufferButton = MakeButton(EditTabSheet, "CopyFromBufferButton", "Вставить из буфера");
  TestButton = MakeButton(EditTabSheet, "TestButton", "Тестировать");
  {
    auto* layout = new QVBoxLayout(EditTabSheet);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Название:")));
    nameRow->addWidget(NameEdit);
    layout->addLayout(nameRow);
    layout->addWidget(parameters, 1);
    layout->addWidget(area);
    layout->addWidget(SwitchXY);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CopyToBufferButton);
    buttons->addWidget(CopyFromBufferButton);
    buttons->addStretch();
    buttons->addWidget(TestButton);
    layout->addLayout(buttons);
  }
  PageControl->addTab(EditTabSheet, QStringLiteral("По параметрам датума"));

  OkButton = MakeButton(this, "OkButton", "ОК");
  OkButton->setDefault(true);
  CancelButton = MakeButton(this, "CancelButton", "Отмена");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OkButton);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);

  FFilterHint = new TEditorHint(this);
  FFilterHint->SetHint("Фильтр");
  FFilterHint->SetEdit(FilterEdit);
  FNameHint = new TEditorHint(this);
  FNameHint->SetHint("Имя системы координат");
  FNameHint->SetEdit(NameEdit);
  FBoundsHint = new TEditorHint(this);
  FBoundsHint->SetHint("Координаты области определения, задаются в виде: X1 Y1 X2 Y2");
  FBoundsHint->SetEdit(BoundsEdit);

  // Every handler except Cancel runs through RunGuarded, so the ECoordinateSystemError raised by
  // validation ends there and not in the Qt slot.
  const auto guarded = [this](void (TCoordinateSystemEditorForm::*aHandler)()) {
    return [this, aHandler] { RunGuarded([this, aHandler] { (this->*aHandler)(); }); };
  };
  connect(FilterEdit, &QLineEdit::textChanged, this, guarded(&TCoordinateSystemEditorForm::FilterEditChange));
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, guarded(&TCoordinateSystemEditorForm::ListViewDblClick));
  connect(TypeComboBox, &QComboBox::currentIndexChanged, this, guarded(&TCoordinateSystemEditorForm::TypeComboBoxChange));
  connect(FormatDescriptionButton, &QPushButton::clicked, this,
          guarded(&TCoordinateSystemEditorForm::FormatDescriptionButtonClick));
  connect(ClearButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::ClearButtonClick));
  connect(BoundsClearButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::BoundsClearButtonClick));
  connect(CopyToBufferButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::CopyToBufferButtonClick));
  connect(CopyFromBufferButton, &QPushButton::clicked, this,
          guarded(&TCoordinateSystemEditorForm::CopyFromBufferButtonClick));
  connect(TestButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::TestButtonClick));
  connect(CustomEditButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::CustomEditButtonClick));
  connect(OkButton, &QPushButton::clicked, this, guarded(&TCoordinateSystemEditorForm::OkButtonClick));
  connect(CancelButton, &QPushButton::clicked, this, [this] { CloseModal(mrCancel); });
}

void TCoordinateSystemEditorForm::Init(TCoordinateSystemCatalog* aCatalog,
                                       const TCoordinateSystemEditorConfiguration& aConfiguration,
                                       const TCoordinateReferenceDef& aCoordinateReference) {
  FCatalog = aCatalog;
  FEditorConfiguration = aConfiguration;
  FCoordinateReference = aCoordinateReference;
  // The order matters: ShowDef looks up the def's format among the items FillFormats made, and
  // ChoosePage searches the items FillList made.
  FillList();
  FillFormats();
  ShowDef(FCoordinateReference);
  UpdateCustomEditor();
  ChoosePage();
  ApplyConfiguration();
}

void TCoordinateSystemEditorForm::FillList() {
  ListView->clear();
  // The first item is the local system, unless cseDisableNull leaves it out.
  if (Has(cseDisableList)) return;
  if (!Has(cseDisableNull)) new QTreeWidgetItem(ListView, {QStr(LocalCoordinateSystemCaption)});
  if (!FCatalog) return;
  const TCoordinateReferenceList& references = FCatalog->PredefinedCoordinateReferences();
  for (int32_t i = 0; i < references.Count(); ++i) {
    TCoordinateReference* reference = references.Items(i);
    // Under cseDisableNull, predefined references whose def is null are skipped as well.
    if (Has(cseDisableNull) && reference->Def().IsNull()) continue;
    if (!FFilter->Check(reference->Caption())) continue;
    auto* item = new QTreeWidgetItem(ListView, {QStr(reference->Caption())});
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(reference)));
  }
}

void TCoordinateSystemEditorForm::FillFormats() {
  // Blocking signals keeps clear and addItem from running TypeComboBoxChange.
  const QSignalBlocker block(TypeComboBox);
  TypeComboBox->clear();
  int proj4 = -1;
  if (FCatalog) {
    const TCoordinateReferenceFormatList& formats = FCatalog->SupportedFormats();
    for (int32_t i = 0; i < formats.Count(); ++i) {
      TCoordinateReferenceFormat* format = formats.Items(i);
      if (FEditorConfiguration.FilterFormat(format->Name())) continue;
      // proj4 is the index in the box after filtered formats are skipped, so with A filtered out
      // before PROJ4, PROJ4 sits at 0 and is preselected.
      if (proj4 < 0 && format->IsSame("PROJ4")) proj4 = TypeComboBox->count();
      TypeComboBox->addItem(QStr(format->Name()), QVariant::fromValue(static_cast<void*>(format)));
    }
  }
  // -1 leaves no format selected when PROJ4 is absent.
  TypeComboBox->setCurrentIndex(proj4);
}

void TCoordinateSystemEditorForm::ShowDef(const TCoordinateReferenceDef& aDef) {
  NameEdit->setText(QStr(aDef.FCaption));
  int index = -1;
  // The first format matching the def is chosen, or -1 when the def's format is not in the box,
  // for instance because it was filtered out.
  for (int i = 0; i < TypeComboBox->count() && index < 0; ++i)
    if (FormatAt(TypeComboBox, i)->IsSame(aDef.FFormat)) index = i;
  {
    // The signal is blocked here and UpdateCustomEditor is called directly at the end instead.
    const QSignalBlocker block(TypeComboBox);
    TypeComboBox->setCurrentIndex(index);
  }
  DatumMemo->setPlainText(QStr(aDef.FParameters));
  // A def with no valid box shows an empty field.
  BoundsEdit->setText(aDef.FBoundingBoxValid ? QStr(aDef.FBoundingBox.ToString()) : QString());
  SwitchXY->setChecked(aDef.FSwitchXY);
  UpdateCustomEditor();
}

void TCoordinateSystemEditorForm::UpdateCustomEditor() {
  if (Has(cseDisableCSRConstructor)) {
    CustomEditButton->setVisible(false);
    CustomEditButton->setEnabled(false);
    return;
  }
  // The button shows whenever a format is selected, even with no editor registered for it;
  // clicking then raises.
  FCustomEditor = nullptr;
  const TCoordinateReferenceFormat* format = FormatAt(TypeComboBox, TypeComboBox->currentIndex());
  CustomEditButton->setVisible(format != nullptr);
  if (format) FCustomEditor = FindCoordinateSystemCustomEditor(format->Name());
}

void TCoordinateSystemEditorForm::ChoosePage() {
  SwitchXY->setVisible(!Has(cseDisableSwitchXY));
  if (Has(cseDisableList)) {
    PageControl->setTabVisible(PageControl->indexOf(SelectTabSheet), false);
    PageControl->setCurrentWidget(EditTabSheet);
    return;
  }
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < ListView->topLevelItemCount() && !found; ++i) {
    QTreeWidgetItem* item = ListView->topLevelItem(i);
    const TCoordinateReference* reference = ReferenceOf(item);
    // Predefined entries match by datum, and the local entry matches a null def; the first match
    // wins, otherwise the edit page opens.
    if (reference ? reference->Def().IsSameDatum(FCoordinateReference) : FCoordinateReference.IsNull()) found = item;
  }
  if (found) {
    ListView->setCurrentItem(found);
    found->setSelected(true);
    ListView->scrollToItem(found);
    ListView->setFocus();
    PageControl->setCurrentWidget(SelectTabSheet);
  } else {
    PageControl->setCurrentWidget(EditTabSheet);
  }
}

void TCoordinateSystemEditorForm::ApplyConfiguration() {
  // These options only turn parts off, so a second Init with fewer options would not turn them
  // back on.
  if (Has(cseDisableDatum)) {
    DatumMemo->setEnabled(false);
    DatumMemo->setReadOnly(true);
    ClearButton->setEnabled(false);
  }
  if (Has(cseDisableCaption)) {
    NameEdit->setEnabled(false);
    NameEdit->setReadOnly(true);
  }
  if (Has(cseDisableCopy)) CopyToBufferButton->setEnabled(false);
  if (Has(cseDisablePaste)) CopyFromBufferButton->setEnabled(false);
  if (Has(cseDisableDatumType)) TypeComboBox->setEnabled(false);
  if (Has(cseDisableBounds)) {
    BoundsEdit->setEnabled(false);
    BoundsEdit->setReadOnly(true);
    BoundsClearButton->setEnabled(false);
  }
}

TCoordinateReferenceDef TCoordinateSystemEditorForm::ReadEntry() const {
  TCoordinateReferenceDef def;
  // The bounding box is left out here; only ReadValidatedEntry parses it into the def.
  def.FCaption = Trimmed(NameEdit->text());
  const TCoordinateReferenceFormat* format = FormatAt(TypeComboBox, TypeComboBox->currentIndex());
  def.SetFormat(format ? format->Name() : std::string());
  def.FParameters = Trimmed(DatumMemo->toPlainText());
  def.FSwitchXY = SwitchXY->isChecked();
  return def;
}

TCoordinateReferenceDef TCoordinateSystemEditorForm::ReadValidatedEntry() const {
  const bool noFormat = TypeComboBox->currentIndex() < 0;
  // With cseEnableEmpty, an entry whose name, format and parameters are all blank skips every
  // check, bounds included.
  if (Has(cseEnableEmpty) && Trimmed(NameEdit->text()).empty() && noFormat && Trimmed(DatumMemo->toPlainText()).empty())
    return ReadEntry();
  if (Trimmed(NameEdit->text()).empty()) throw ECoordinateSystemError("Не задано имя координатной системы");
  if (noFormat) throw ECoordinateSystemError("Не задан формат описания параметров координатной системы");
  TCoordinateReferenceDef def = ReadEntry();
  const std::string area = Trimmed(BoundsEdit->text());
  if (area.empty() && Has(cseNeedBounds)) throw ECoordinateSystemError("Не задана область определения системы координат");
  // TryParseBbox both checks the text and stores the box in def, in the form "X1 Y1 X2 Y2" the
  // hint gives.
  if (!area.empty() && !def.TryParseBbox(area)) throw ECoordinateSystemError("Неверный формат записи области определения");
  return def;
}

TCoordinateReferenceDef TCoordinateSystemEditorForm::EntryDef(const QTreeWidgetItem* anItem) const {
  const TCoordinateReference* reference = ReferenceOf(anItem);
  // The local-system item has no reference, so its def is built from the caption.
  return reference ? reference->Def() : CoordinateReferenceDefFromCaption(LocalCoordinateSystemCaption);
}

// ---- Handlers ----

void TCoordinateSystemEditorForm::FilterEditChange() {
  FFilter->SetFilter(StdStr(FilterEdit->text()));
  // Only the filter is updated at once; the list refills when the delayed event fires.
  FFilterChangedEvent->Fire();
}

bool TCoordinateSystemEditorForm::eventFilter(QObject* aWatched, QEvent* anEvent) {
  if (aWatched == FilterEdit && anEvent->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(anEvent)->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The key goes to the list and is consumed, so focus stays in the filter while the selection
      // moves.
      QCoreApplication::sendEvent(ListView, anEvent);
      return true;
    default: break;
    }
  }
  return TExForm::eventFilter(aWatched, anEvent);
}

void TCoordinateSystemEditorForm::ListViewDblClick() {
  const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
  if (selected.isEmpty()) return;
  // A double-click accepts the entry without the validation and test that OK applies on the edit
  // page.
  FCoordinateReference = EntryDef(selected.first());
  CloseModal(mrOk);
}

void TCoordinateSystemEditorForm::TypeComboBoxChange() { UpdateCustomEditor(); }

void TCoordinateSystemEditorForm::FormatDescriptionButtonClick() {
  if (const TCoordinateReferenceFormat* format = FormatAt(TypeComboBox, TypeComboBox->currentIndex()))
    ShowAppMessageBox(format->Description(), MB_OK);
}

void TCoordinateSystemEditorForm::ClearButtonClick() {
  DatumMemo->clear();
  // Setting -1 fires TypeComboBoxChange, which hides the custom-edit button.
  TypeComboBox->setCurrentIndex(-1);
}

void TCoordinateSystemEditorForm::BoundsClearButtonClick() { BoundsEdit->clear(); }

// An invalid entry raises before anything is copied; true replaces what the clipboard held.
void TCoordinateSystemEditorForm::CopyToBufferButtonClick() { WinClipboard().CopyText(ReadValidatedEntry().ToCSV(), true); }

void TCoordinateSystemEditorForm::CopyFromBufferButtonClick() {
  TCoordinateReferenceDef def;
  // The pasted def replaces the current one and is shown at once; it is checked only by Test or
  // OK.
  def.FromCSV(WinClipboard().PasteText());
  FCoordinateReference = def;
  ShowDef(FCoordinateReference);
}

void TCoordinateSystemEditorForm::TestButtonClick() {
  const TCoordinateReferenceDef def = ReadValidatedEntry();
  // A null def is refused here even under cseEnableEmpty.
  if (def.IsNull()) throw ECoordinateSystemError("Параметры системы координат не заданы");
  // The success message follows whenever TestCoordinateSystem returns, and also when there is no
  // catalog.
  if (FCatalog) FCatalog->TestCoordinateSystem(def);
  ShowAppMessageBox("Система координат задана корректно", MB_OK | MB_TASKMODAL);
}

void TCoordinateSystemEditorForm::CustomEditButtonClick() {
  if (!FCustomEditor)
    throw ECoordinateSystemError("Данный режим предназначен для возможности редактирования систем координат в формате МСК");
  TCoordinateReferenceDef def = ReadEntry();
  // The local TRef holds the editor for the length of the call.
  TRef<TCoordinateSystemCustomEditor> editor = FCustomEditor;
  // When Edit returns false, the form is left as it was.
  if (!editor->Edit(this, FCatalog, def)) return;
  FCoordinateReference = def;
  ShowDef(FCoordinateReference);
}

void TCoordinateSystemEditorForm::OkButtonClick() {
  TCoordinateReferenceDef def;
  // The edit page is validated and, when not null, tested; a null def passes only under
  // cseEnableEmpty.
  if (PageControl->currentWidget() == EditTabSheet) {
    def = ReadValidatedEntry();
    if (!def.IsNull()) {
      if (FCatalog) FCatalog->TestCoordinateSystem(def);
    } else if (!Has(cseEnableEmpty)) {
      throw ECoordinateSystemError("Параметры системы координат не заданы");
    }
  } else {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    if (selected.isEmpty()) throw ECoordinateSystemError("Не выбрана система координат");
    // On the list page, the selected entry's def is taken without a test.
    def = EntryDef(selected.first());
  }
  // Kept for CoordinateReference, which the caller reads after the modal loop.
  FCoordinateReference = def;
  CloseModal(mrOk);
}

// ---- Entry points ----

bool ShowCoordinateSystemEditor(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog,
                                TCoordinateSystemEditorOptions aOptions, TCoordinateReferenceDef& aDef) {
  // The configuration is built from the options alone.
  return ExecuteCoordinateSystemEditor(anOwner, aCatalog, TCoordinateSystemEditorConfiguration::CreateFrom(aOptions, {}),
                                       aDef);
}

bool ExecuteCoordinateSystemEditor(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog,
                                   const TCoordinateSystemEditorConfiguration& aConfiguration,
                                   TCoordinateReferenceDef& aDef) {
  TCoordinateSystemEditorForm form(anOwner);
  form.Init(aCatalog, aConfiguration, aDef);
  // On cancel aDef is left untouched.
  if (ShowModalForm(form) != mrOk) return false;
  aDef = form.CoordinateReference();
  return true;
}
