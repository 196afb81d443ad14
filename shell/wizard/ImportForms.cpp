#include "shell/wizard/ImportForms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/CoordinateSystems/Dialogs/TransformControl.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "import/CsDataList.h"
#include "import/ParvekTransformations.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "Libraries/Controls/FileVersions.h"
#include "shell/dialogs/MinorDialogs.h"
#include "shell/grid/CsDataFrames.h"

namespace {

constexpr const char* kUnknownKind = "Неизвестный";
constexpr const char* kBrokenKind = "Ошибка чтения";
constexpr const char* kStopped = "Процесс остановлен";
constexpr const char* kModuleTitle = "Импорт файлов Талмира";
constexpr int kPageCount = 4;
constexpr int kLogPage = 3;
constexpr int kTransformationPage = 2;
// How long hints stay up while the wizard lives, in milliseconds.
constexpr int kHintHidePause = 20000;

// File-list columns and the data a row keeps beside its texts.
enum : int { colNumber, colKind, colVersion, colPath, colInfo };
constexpr int kRoleKind = Qt::UserRole + 1;

TImportForm::TOpenFilesDialog& OpenFilesDialog() {
  static TImportForm::TOpenFilesDialog dialog;
  return dialog;
}

TImportForm::TFileOpener& FileOpener() {
  static TImportForm::TFileOpener opener;
  return opener;
}

QCheckBox* MakeCheck(QWidget* aParent, const char* aName, const char* aText, bool aChecked, const char* aHint) {
  auto* box = new QCheckBox(QString::fromUtf8(aText), aParent);
  box->setObjectName(QString::fromLatin1(aName));
  box->setChecked(aChecked);
  if (aHint) box->setToolTip(QString::fromUtf8(aHint));
  return box;
}

QPushButton* MakeButton(QWidget* aParent, const char* aName, const char* aText) {
  auto* button = new QPushButton(QString::fromUtf8(aText), aParent);
  button->setObjectName(QString::fromLatin1(aName));
  return button;
}

template <class T> T* Named(T* aWidget, const char* aName) {
  aWidget->setObjectName(QString::fromLatin1(aName));
  return aWidget;
}

// A decimal integer text; anything else raises EConvertError.
int ToInteger(const std::string& aText) {
  int32_t value = 0;
  if (!TryStrToInt(TrimText(aText), value)) throw EConvertError(Format("'%s' is not a valid integer value", {aText}));
  return value;
}

// A Boolean text: a number is true when not 0; "True" and "False" as such.
bool ToBoolean(const std::string& aText) {
  const std::string_view text = TrimText(aText);
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError(Format("'%s' is not a valid boolean value", {aText}));
  return value != 0;
}

// A drop-down list that tells when it is about to open.
class TDropDownComboBox : public QComboBox {
public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// A text from a file or a path as it goes into a saved log: control characters escaped, so that the text
// cannot end its line and add one of its own. Tabs stay: they separate the fields of the importer's
// lines and start no line.
std::string EscapeLogText(std::string_view aText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(aText.size());
  for (size_t i = 0; i < aText.size(); ++i) {
    const auto c = static_cast<unsigned char>(aText[i]);
    const auto next = [&](size_t anOffset) { return i + anOffset < aText.size() ? static_cast<unsigned char>(aText[i + anOffset]) : 0; };
    if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      result.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 0xF]);
    } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      // C1 controls (U+0080 to U+009F), the next-line character among them.
      result.append("\\u00").append(1, kHex[next(1) >> 4]).append(1, kHex[next(1) & 0xF]);
      i += 1;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      // The line and paragraph separators.
      result += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

// The date and time separators of the user's locale.
std::pair<QString, QString> LocaleSeparators() {
  const QLocale locale;
  const QString date = locale.toString(QDate(2000, 11, 22), QLocale::ShortFormat);
  const QString time = locale.toString(QTime(11, 22, 33), QLocale::LongFormat);
  const auto separatorOf = [](const QString& aText, QChar aDefault) {
    for (QChar c : aText)
      if (!c.isDigit() && !c.isLetter() && !c.isSpace()) return QString(c);
    return QString(aDefault);
  };
  return {separatorOf(date, QLatin1Char('/')), separatorOf(time, QLatin1Char(':'))};
}

} // namespace

// Marks a loop that pumps messages: Close during it requests a stop; a wizard released meanwhile is
// freed once the outermost loop has ended.
struct TImportForm::TBusy {
  QPointer<TImportForm> FForm;
  explicit TBusy(TImportForm& aForm) : FForm(&aForm) { ++aForm.FBusy; }
  ~TBusy() {
    if (FForm && --FForm->FBusy == 0 && FForm->FReleaseWhenIdle) FForm->deleteLater();
  }
};

TImportForm::TImportForm(QWidget* aParent) : TNonModalForm(aParent), FRunContext(MakeRef<TRunContext>()) {
  setWindowTitle(QString::fromUtf8(kModuleTitle));
  setMinimumSize(830, 600);
  resize(830, 600);
  setObjectName(QStringLiteral("ImportForm"));
  DRectClear(FImportedObjectsBounds);

  // The run's one pump lets the wizard's window messages through.
  FRunContext->Pump().SetHook([] { QCoreApplication::processEvents(); });

  auto* layout = new QVBoxLayout(this);
  PageControl = Named(new QStackedWidget(this), "PageControl");
  layout->addWidget(PageControl, 1);
  ProgressBar = Named(new QProgressBar(this), "ProgressBar");
  ProgressBar->setTextVisible(false);
  layout->addWidget(ProgressBar);
  auto* buttons = new QHBoxLayout;
  BitBtnAbout = MakeButton(this, "BitBtnAbout", "О программе");
  SettingsBitBtn = MakeButton(this, "SettingsBitBtn", "Настройки...");
  btnRemoveDuplicates = MakeButton(this, "btnRemoveDuplicates", "Удаление дубликатов...");
  SettingsBitBtn->hide();
  btnRemoveDuplicates->hide();
  BtnPrev = MakeButton(this, "BtnPrev", "< Назад");
  btnNext = MakeButton(this, "btnNext", "Далее >");
  btnClose = MakeButton(this, "btnClose", "Закрыть");
  for (QPushButton* button : {BitBtnAbout, SettingsBitBtn, btnRemoveDuplicates}) buttons->addWidget(button);
  buttons->addStretch(1);
  for (QPushButton* button : {BtnPrev, btnNext, btnClose}) buttons->addWidget(button);
  layout->addLayout(buttons);

  // File page.
  TabSheetFileList = Named(new QWidget, "TabSheetFileList");
  {
    auto* page = new QGridLayout(TabSheetFileList);
    page->addWidget(new QLabel(QStringLiteral("Список файлов Талмира:")), 0, 0, 1, 2);
    lvFiles = Named(new QTreeWidget, "lvFiles");
    lvFiles->setRootIsDecorated(false);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Тип"), QStringLiteral("Версия"), QStringLiteral("Путь"),
                              QStringLiteral("Информация")});
    page->addWidget(lvFiles, 1, 0, 3, 1);
    AddFileToListBitBtn = MakeButton(TabSheetFileList, "AddFileToListBitBtn", "Добавить...");
    RemoveFileFromListBitBtn = MakeButton(TabSheetFileList, "RemoveFileFromListBitBtn", "Удалить");
    page->addWidget(AddFileToListBitBtn, 1, 1);
    page->addWidget(RemoveFileFromListBitBtn, 2, 1);
    page->setRowStretch(3, 1);
  }
  // Settings page.
  TabSheetSettings = Named(new QWidget, "TabSheetSettings");
  {
    auto* page = new QVBoxLayout(TabSheetSettings);
    auto* common = Named(new QGroupBox(QStringLiteral("Общие настройки")), "grp1");
    auto* commonLayout = new QVBoxLayout(common);
    UpdateExistsObjectsCheckBox = MakeCheck(common, "UpdateExistsObjectsCheckBox", "Обновлять существующие объекты", true,
                                            "Будут обновляться объекты с совпадающим кадастровым номером или учетным номером");
    IgnoreObjectsWithoutGeometryCheckBox =
        MakeCheck(common, "IgnoreObjectsWithoutGeometryCheckBox", "Игнорировать элементы без координат", true,
                  "При импорте будут пропущены объекты, у которых отсутствует описание местоположения в пространстве.\n"
                  "При снятой галочке для объектов будут заданы координаты в центре квартала, к которому они относятся.");
    ChangeCoordinatesXYCheckBox = MakeCheck(common, "ChangeCoordinatesXYCheckBox", "Поменять местами координаты X и Y", false,
                                            "При импорте у объектов будут поменяны координаты X и Y");
    ComboBoxAddCaption = Named(new QComboBox(common), "ComboBoxAddCaption");
    ComboBoxAddCaption->addItems({QStringLiteral("Не проставлять подписи ЗУ"), QStringLiteral("Проставлять подписи - полный кад.номер ЗУ"),
                                  QStringLiteral("Проставлять подписи - короткий кад.номер ЗУ")});
    for (QWidget* child : std::initializer_list<QWidget*>{UpdateExistsObjectsCheckBox, IgnoreObjectsWithoutGeometryCheckBox,
                                                          ChangeCoordinatesXYCheckBox, ComboBoxAddCaption})
      commonLayout->addWidget(child);
    page->addWidget(common);
    auto* kinds = Named(new QGroupBox(QStringLiteral("Импортируемые элементы")), "grp2");
    auto* kindsLayout = new QVBoxLayout(kinds);
    CadastralBlocksCheckBox = MakeCheck(kinds, "CadastralBlocksCheckBox", "Кадастровые кварталы", true, nullptr);
    ParcelsCheckBox = MakeCheck(kinds, "ParcelsCheckBox", "Земельные участки", true, nullptr);
    ParcelsPartsCheckBox = MakeCheck(kinds, "ParcelsPartsCheckBox", "Части земельных участков", true, nullptr);
    RealtyObjectsCheckBox = MakeCheck(kinds, "RealtyObjectsCheckBox", "Здания, сооружения, объекты незавершенного строительства", true, nullptr);
    OMSPointsCheckBox = MakeCheck(kinds, "OMSPointsCheckBox", "Пункты ОМС", true, nullptr);
    BoundsCheckBox = MakeCheck(kinds, "BoundsCheckBox", "Границы", true, nullptr);
    ZonesCheckBox = MakeCheck(kinds, "ZonesCheckBox", "Зоны", true, nullptr);
    for (QCheckBox* box : {CadastralBlocksCheckBox, ParcelsCheckBox, ParcelsPartsCheckBox, RealtyObjectsCheckBox, OMSPointsCheckBox,
                           BoundsCheckBox, ZonesCheckBox})
      kindsLayout->addWidget(box);
    ParcelsPartsCheckBox->setContentsMargins(20, 0, 0, 0);
    page->addWidget(kinds);
    page->addWidget(new QLabel(QStringLiteral("Импорт в карту:")));
    auto* maps = Named(new TDropDownComboBox, "cbbMaps");
    maps->OnDropDown = [this] { RunGuarded([this] { MapsDropDown(); }); };
    cbbMaps = maps;
    page->addWidget(cbbMaps);
    page->addWidget(new QLabel(QStringLiteral("Название новой карты:")));
    NewMapNameEdit = Named(new QLineEdit, "NewMapNameEdit");
    page->addWidget(NewMapNameEdit);
    page->addStretch(1);
  }
  // Transformation page.
  TabSheetTransformations = Named(new QWidget, "TabSheetTransformations");
  {
    auto* page = new QVBoxLayout(TabSheetTransformations);
    page->addWidget(new QLabel(QStringLiteral("Метод трансформации:")));
    TransformationTypeComboBox = Named(new QComboBox, "TransformationTypeComboBox");
    TransformationTypeComboBox->addItems({QStringLiteral("Аффинная"), QStringLiteral("По параметрам СК"), QStringLiteral("Настраиваемый")});
    page->addWidget(TransformationTypeComboBox);
    TransformationTypePageControl = Named(new QStackedWidget, "TransformationTypePageControl");
    auto* affine = Named(new QWidget, "AffineTransformationTabSheet");
    TransformControl = Named(new TTransformControl(affine), "TransformControl");
    (new QVBoxLayout(affine))->addWidget(TransformControl);
    auto* parameters = Named(new QWidget, "SCTransformationTabSheet");
    {
      auto* grid = new QGridLayout(parameters);
      grid->addWidget(new QLabel(QStringLiteral("Исходная система координат:")), 0, 0, 1, 3);
      CsEdit = Named(new QLineEdit, "CsEdit");
      CsEdit->setReadOnly(true);
      CsEditButton = MakeButton(parameters, "CsEditButton", "Изменить...");
      CSResetButton = MakeButton(parameters, "CSResetButton", "Сбросить");
      grid->addWidget(CsEdit, 1, 0);
      grid->addWidget(CsEditButton, 1, 1);
      grid->addWidget(CSResetButton, 1, 2);
      CsMemo = Named(new QPlainTextEdit, "CsMemo");
      CsMemo->setReadOnly(true);
      CsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      grid->addWidget(CsMemo, 2, 0, 1, 3);
    }
    CustomTabSheet = Named(new QWidget, "CustomTabSheet");
    CsDataFrame = Named(new TCsDataFrame(CustomTabSheet), "CsDataFrame");
    (new QVBoxLayout(CustomTabSheet))->addWidget(CsDataFrame);
    TransformationTypePageControl->addWidget(affine);
    TransformationTypePageControl->addWidget(parameters);
    TransformationTypePageControl->addWidget(CustomTabSheet);
    page->addWidget(TransformationTypePageControl, 1);
  }
  // Log page.
  LogTabSheet = Named(new QWidget, "LogTabSheet");
  {
    auto* page = new QVBoxLayout(LogTabSheet);
    page->addWidget(new QLabel(QStringLiteral("Процесс импорта:")));
    LogRichEdit = Named(new QTextBrowser, "LogRichEdit");
    LogRichEdit->setLineWrapMode(QTextEdit::NoWrap);
    LogRichEdit->setOpenLinks(false);
    LogRichEdit->setOpenExternalLinks(false);
    page->addWidget(LogRichEdit, 1);
    GoToImportedObjectsButton = MakeButton(LogTabSheet, "GoToImportedObjectsButton", "Переместиться к импортированным объектам");
    GoToImportedObjectsButton->setEnabled(false);
    page->addWidget(GoToImportedObjectsButton, 0, Qt::AlignLeft);
  }
  for (QWidget* sheet : {TabSheetFileList, TabSheetSettings, TabSheetTransformations, LogTabSheet}) PageControl->addWidget(sheet);

  FileVersion = new TFileVersion(this);
  FileVersion->SetShowInFormCaption(true);

  const auto guarded = [this](auto aMember) {
    return [this, aMember] { RunGuarded([&] { (this->*aMember)(); }); };
  };
  connect(btnNext, &QPushButton::clicked, this, guarded(&TImportForm::Next));
  connect(BtnPrev, &QPushButton::clicked, this, guarded(&TImportForm::Previous));
  connect(btnClose, &QPushButton::clicked, this, guarded(&TImportForm::CloseClick));
  connect(AddFileToListBitBtn, &QPushButton::clicked, this, [this] {
    RunGuarded([&] {
      const TOpenFilesDialog& dialog = OpenFilesDialog();
      const std::string folder = OpenDialogFolder();
      std::vector<std::string> names;
      if (dialog) {
        names = dialog(this, folder);
      } else {
        for (const QString& name : QFileDialog::getOpenFileNames(this, QString(), QStr(folder),
                                                                 QStringLiteral("Файлы КПТ Талмира (*.xml)")))
          names.push_back(StdStr(name));
      }
      if (names.empty()) {
        UpdateButtons();
        return;
      }
      FLastFileFolder = StdStr(QFileInfo(QStr(names.front())).absolutePath());
      AddFiles(names);
    });
  });
  connect(RemoveFileFromListBitBtn, &QPushButton::clicked, this, guarded(&TImportForm::RemoveSelectedFiles));
  connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, guarded(&TImportForm::UpdateButtons));
  lvFiles->installEventFilter(this);
  connect(ParcelsCheckBox, &QCheckBox::toggled, this, guarded(&TImportForm::ParcelsCheckBoxClick));
  connect(TransformationTypeComboBox, &QComboBox::currentIndexChanged, this, guarded(&TImportForm::UpdateTransformationPage));
  connect(CsEditButton, &QPushButton::clicked, this, [this] {
    RunGuarded([&] {
      TCoordinateReferenceDef def = FSourceCoordinateReferences;
      if (FCoordinateSystemCatalog && ShowCoordinateSystemEditor(this, FCoordinateSystemCatalog.get(), {cseDisableNull}, def))
        SetSourceCoordinateSystem(def);
    });
  });
  connect(CSResetButton, &QPushButton::clicked, this, guarded(&TImportForm::CSResetButtonClick));
  connect(LogRichEdit, &QTextBrowser::anchorClicked, this, [this](const QUrl& aLink) {
    RunGuarded([&] { OpenLogLink(StdStr(aLink.toString())); });
  });
  connect(GoToImportedObjectsButton, &QPushButton::clicked, this, guarded(&TImportForm::MoveToImportedObjects));
  connect(BitBtnAbout, &QPushButton::clicked, this, [this] { ShowAboutDialog(this); });
  connect(SettingsBitBtn, &QPushButton::clicked, this, [this] { SettingsBitBtnClick(); });
  // The duplicate-removal dialog is a frame that is given no map.
  connect(btnRemoveDuplicates, &QPushButton::clicked, this, [this] { ShowRemoveDuplicatesDialog(this, FKorvan, {}); });

  // FormCreate.
  FParvekTransformation = std::make_unique<TCustomTransformation>();
  FCsDataList = std::make_unique<TCsDataList>();
  CsDataFrame->SetCsDataList(FCsDataList.get());
  // Hints stay up long enough to read the longer ones, in every window while the wizard lives; Qt's
  // pointing hand is already the system's cursor.
  FHintHidePauseBefore = HintHidePause();
  SetHintHidePause(kHintHidePause);
  ShowPage(0);
}

TImportForm::~TImportForm() {
  // The application is the host's: its hints go back to what they were.
  SetHintHidePause(FHintHidePauseBefore);
  // The per-district transformation detaches itself from the table's rows: it goes before the table.
  FParvekTransformation.reset();
}

TImportForm::TOpenFilesDialog TImportForm::SetOpenFilesDialog(TOpenFilesDialog aDialog) {
  TOpenFilesDialog before = std::move(OpenFilesDialog());
  OpenFilesDialog() = std::move(aDialog);
  return before;
}

TImportForm::TFileOpener TImportForm::SetFileOpener(TFileOpener anOpener) {
  TFileOpener before = std::move(FileOpener());
  FileOpener() = std::move(anOpener);
  return before;
}

std::string TImportForm::OpenDialogFolder() const {
  if (!FLastFileFolder.empty() && QFileInfo(QStr(FLastFileFolder)).isDir()) return FLastFileFolder;
  return StdStr(QDir::homePath());
}

std::string TImportForm::GetConfigFileName() {
  // The module's folder as the system names it, byte for byte: a name that is no UTF-8 would not come
  // back from a QString.
  return JoinPath({GetAppFolder(), "Parvek.cfg"});
}

void TImportForm::Init(IKorvanApplication* anKorvan, const TCoordinateReferenceDef& aDatabaseCoordinateReference) {
  FKorvan = anKorvan;
  FDatabaseCoordinateReferences = aDatabaseCoordinateReference;
  SetSourceCoordinateSystem(aDatabaseCoordinateReference);
  if (TRef<IKorvanDb> db = FKorvan ? FKorvan->ActiveDb() : TRef<IKorvanDb>()) FKorvanMapObjects = db->MapObjects();
  // The host's GDAL folder, joined as a path.
  if (FKorvan) FGdalProvider = TGDALCoordinateSystemProvider::TryCreate(JoinPath({FKorvan->HostFolder(), "GDAL"}));
  FCoordinateSystemCatalog = std::make_unique<TCoordinateSystemCatalog>(std::initializer_list<TCoordinateSystemProvider*>{FGdalProvider.Get()});
  FCoordinateSystemCatalog->Initialize();
  CsDataFrame->SetCoordinateSystemCatalog(FCoordinateSystemCatalog.get());
  EnsureInitialized();
}

void TImportForm::EnsureInitialized() {
  if (FRefBooksManager || !FKorvan) return;
  TRef<TTableStructure> structure = MakeRef<TTableStructure>(FKorvan.Get());
  structure->Load(GetConfigFileName());
  FTableStructure = structure;
  FRefBooksManager = MakeRef<TRefBooksManager>(FKorvan.Get(), FTableStructure.Get());
}

void TImportForm::Release() {
  if (Busy()) {
    FReleaseWhenIdle = true;
    FRunContext->Activity()->Terminate();
    hide();
    return;
  }
  delete this;
}

bool TImportForm::Terminated() const { return FRunContext->Activity()->Terminated(); }

// ---- navigation ----

int TImportForm::CurrentPage() const { return PageControl->currentIndex(); }

void TImportForm::ShowPage(int anIndex) { PageControl->setCurrentIndex(anIndex); }

void TImportForm::showEvent(QShowEvent* anEvent) {
  TNonModalForm::showEvent(anEvent);
  if (!anEvent->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TImportForm::FormShow() {
  if (Busy()) return;
  lvFiles->clear();
  LoadPreferences();
  TransformationTypeComboBox->setCurrentIndex(0);
  UpdateTransformationPage();
  FCsDataList->Clear();
  CsDataFrame->RefreshCsGrid();
  UpdateButtons();
}

void TImportForm::closeEvent(QCloseEvent* anEvent) {
  RunGuarded([this] { SavePreferences(); });
  if (Busy()) {
    FRunContext->Activity()->Terminate();
    anEvent->ignore();
    return;
  }
  TNonModalForm::closeEvent(anEvent);
}

bool TImportForm::eventFilter(QObject* aWatched, QEvent* anEvent) {
  if (aWatched == lvFiles && anEvent->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(anEvent);
    if (!key->isAutoRepeat()) RunGuarded([&] { lvFilesKeyUp(key->key()); });
  }
  return TNonModalForm::eventFilter(aWatched, anEvent);
}

void TImportForm::CheckStopRequest() {
  FRunContext->Pump().Process(true);
  if (!Terminated()) return;
  static_cast<TTaskActivity*>(FRunContext->Activity())->ClearTerminated();
  FProcessed = false;
  SetControlsEnabled(true);
  ProgressBar->setValue(0);
  throw EExecutionTerminated(kStopped);
}

void TImportForm::SetControlsEnabled(bool aEnabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{AddFileToListBitBtn, RemoveFileFromListBitBtn, btnRemoveDuplicates, btnNext,
                                                          BtnPrev, cbbMaps, TabSheetSettings->findChild<QGroupBox*>(QStringLiteral("grp1")),
                                                          TabSheetSettings->findChild<QGroupBox*>(QStringLiteral("grp2"))})
    control->setEnabled(aEnabled);
}

void TImportForm::UpdateButtons() {
  RemoveFileFromListBitBtn->setEnabled(!lvFiles->selectedItems().isEmpty());
  BtnPrev->setVisible(CurrentPage() != 0);
  btnNext->setEnabled(lvFiles->topLevelItemCount() > 0 && CurrentPage() != kLogPage);
  if (CurrentPage() == kTransformationPage) btnNext->setText(QStringLiteral("Импорт"));
  else if (CurrentPage() != kLogPage) btnNext->setText(QStringLiteral("Далее >"));
}

void TImportForm::Next() {
  const int page = CurrentPage();
  if (page == kLogPage) {
    UpdateButtons();
    return;
  }
  ShowPage(page + 1);
  if (page == kTransformationPage) RunImport();
  UpdateButtons();
}

void TImportForm::Previous() {
  if (CurrentPage() > 0) ShowPage(CurrentPage() - 1);
  UpdateButtons();
}

void TImportForm::CloseClick() {
  if (Busy()) {
    FRunContext->Activity()->Terminate();
    return;
  }
  ShowPage(0);
  close();
}

// ---- the file list ----

void TImportForm::AddFiles(const std::vector<std::string>& aFileNames) {
  TBusy busy(*this);
  static_cast<TTaskActivity*>(FRunContext->Activity())->ClearTerminated();
  SetControlsEnabled(false);
  ProgressBar->setMaximum(static_cast<int>(aFileNames.size()));
  ProgressBar->setValue(0);
  bool completed = false;
  try {
    for (const std::string& name : aFileNames) {
      AddFileToList(name);
      ProgressBar->setValue(ProgressBar->value() + 1);
      CheckStopRequest();
    }
    completed = true;
  } catch (...) {
    SetControlsEnabled(true);
    ProgressBar->setValue(0);
    throw;
  }
  SetControlsEnabled(true);
  ProgressBar->setValue(0);
  if (completed) UpdateButtons();
}

void TImportForm::AddFileToList(const std::string& aFileName) {
  if (!SameText(StdStr(QFileInfo(QStr(aFileName)).suffix()), "xml")) return;
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(aFileName);
  file->ScanFileInfo();
  auto* item = new QTreeWidgetItem(lvFiles);
  const bool broken = file->IsBroken();
  item->setText(colKind, QStr(broken ? kBrokenKind : FileTypeCaption(file->FFileType)));
  item->setData(colKind, kRoleKind, broken ? -1 : static_cast<int>(file->FFileType));
  item->setText(colVersion, QStr(file->FFileVersion));
  item->setText(colPath, QStr(aFileName));
  item->setText(colInfo, QStr(broken ? file->ParseError().Message : GetFileInfoText(*file)));
  RenumberFiles();
}

std::string TImportForm::GetFileInfoText(const TTalmirFile& aFile) {
  if (!aFile.FInfoData) return "Формат не поддерживается";
  return Format("%s (№%s от %s)", {aFile.FInfoData->FCadastralNumber, aFile.FInfoData->FCertificationDocNumber,
                                   aFile.FInfoData->FCertificationDocDate});
}

// Rows are numbered by their position, so that no number repeats after a removal.
void TImportForm::RenumberFiles() {
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) lvFiles->topLevelItem(i)->setText(colNumber, QString::number(i + 1));
}

void TImportForm::RemoveSelectedFiles() {
  const QList<QTreeWidgetItem*> selected = lvFiles->selectedItems();
  if (selected.isEmpty()) return;
  int first = lvFiles->topLevelItemCount();
  for (QTreeWidgetItem* item : selected) first = std::min(first, lvFiles->indexOfTopLevelItem(item));
  qDeleteAll(selected);
  RenumberFiles();
  const int count = lvFiles->topLevelItemCount();
  lvFiles->clearSelection();
  if (count > 0) {
    QTreeWidgetItem* next = lvFiles->topLevelItem(std::min(first, count - 1));
    lvFiles->setCurrentItem(next);
    next->setSelected(true);
  }
  UpdateButtons();
}

void TImportForm::lvFilesKeyUp(int aKey) {
  // As the button does: not while it is disabled, so that no row goes while a run or the adding reads them.
  if (aKey == Qt::Key_Delete && RemoveFileFromListBitBtn->isEnabled()) RemoveSelectedFiles();
}

// ---- settings and transformation ----

void TImportForm::ParcelsCheckBoxClick() { ParcelsPartsCheckBox->setEnabled(ParcelsCheckBox->isChecked()); }

void TImportForm::FillImportSettings(TImportSettings& aSettings) {
  aSettings.FImportCadastralBlocks = CadastralBlocksCheckBox->isChecked();
  aSettings.FImportParсels = ParcelsCheckBox->isChecked();
  aSettings.FImportParсelsParts = ParcelsPartsCheckBox->isChecked();
  aSettings.FImportRealtyObjects = RealtyObjectsCheckBox->isChecked();
  aSettings.FImportOMSPoints = OMSPointsCheckBox->isChecked();
  aSettings.FImportBounds = BoundsCheckBox->isChecked();
  aSettings.FImportZones = ZonesCheckBox->isChecked();
  aSettings.FIgnoreObjectsWithoutGeometry = IgnoreObjectsWithoutGeometryCheckBox->isChecked();
  aSettings.FUpdateExistsObjects = UpdateExistsObjectsCheckBox->isChecked();
  aSettings.FChangeCoordinatesXY = ChangeCoordinatesXYCheckBox->isChecked();
  const int caption = ComboBoxAddCaption->currentIndex();
  aSettings.FAddCaption = caption == 1 ? actAddFullCadNumber : caption == 2 ? actAddShortCadNumber : actNone;
  aSettings.FTransformer = FParvekTransformation.get();
  aSettings.FNewMapName = StdStr(NewMapNameEdit->text());
}

std::unique_ptr<TParvekTransformation> TImportForm::CreateTransformation() const {
  switch (TransformationTypeComboBox->currentIndex()) {
  case 1: return std::make_unique<TCsTransformation>();
  case 2: return std::make_unique<TCustomTransformation>();
  default: return std::make_unique<TAffineTransformation>();
  }
}

void TImportForm::UpdateTransformationPage() {
  const int index = std::max(TransformationTypeComboBox->currentIndex(), 0);
  TransformationTypePageControl->setCurrentIndex(std::min(index, 2));
  FParvekTransformation.reset();
  FParvekTransformation = CreateTransformation();
}

void TImportForm::InitTransformation() {
  switch (TransformationTypeComboBox->currentIndex()) {
  case 1:
  case 2:
    if (!FCoordinateSystemCatalog) throw Exception("Не инициализирован каталог систем координат");
    if (TransformationTypeComboBox->currentIndex() == 1)
      static_cast<TCsTransformation&>(*FParvekTransformation)
          .Initialize(*FCoordinateSystemCatalog, FSourceCoordinateReferences, FDatabaseCoordinateReferences);
    else
      static_cast<TCustomTransformation&>(*FParvekTransformation)
          .Initialize(FCsDataList.get(), *FCoordinateSystemCatalog, FSourceCoordinateReferences, FDatabaseCoordinateReferences);
    break;
  default: {
    TCoordSpace space;
    TransformControl->GetTransform(space);
    static_cast<TAffineTransformation&>(*FParvekTransformation).Initialize(space);
    break;
  }
  }
}

void TImportForm::SetSourceCoordinateSystem(const TCoordinateReferenceDef& aReference) {
  FSourceCoordinateReferences = aReference;
  CsDataFrame->SetSourceCoordinateReferences(aReference);
  CsEdit->setText(QStr(aReference.FCaption));
  QStringList lines;
  if (aReference.IsNull()) {
    lines << QStringLiteral("Исходная система координат не определена, данные будут импортированы без трансформации");
  } else if (aReference.IsSameDatum(FDatabaseCoordinateReferences)) {
    lines << QStringLiteral("Параметры исходной СК, совпадают с параметрами СК базы данных, данные будут импортированы без трансформации.")
          << QString() << QStringLiteral("Исходная система координат:") << QStr(aReference.ToText("Параметры не заданы"));
  } else {
    lines << QStringLiteral("Данные будут импортированы с трансформацией по следующими параметрам:") << QString()
          << QStringLiteral("Исходная система координат:") << QStr(aReference.ToText("Параметры не заданы")) << QString()
          << QStringLiteral("Система координат базы данных:") << QStr(FDatabaseCoordinateReferences.ToText("Параметры не заданы"));
  }
  CsMemo->setPlainText(lines.join(QLatin1Char('\n')));
  CsMemo->moveCursor(QTextCursor::Start);
  CsMemo->verticalScrollBar()->setValue(0);
}

// Shows the current source system again; the system itself stays as it is.
void TImportForm::CSResetButtonClick() { SetSourceCoordinateSystem(FSourceCoordinateReferences); }

void TImportForm::FillMapList() {
  if (!FKorvan) return;
  TRef<IKorvanDb> db = FKorvan->ActiveDb();
  TRef<IKorvanProjectView> view = FKorvan->ActiveProjectView();
  if (!db || !view) return;
  TBusy busy(*this);
  // The selected map stays selected while it is listed.
  const std::string selected = GetSelectedMapId();
  cbbMaps->clear();
  cbbMaps->addItem(QStr(kNewMapForEachFile), QStr(kNewMapForEachFile));
  cbbMaps->addItem(QStr(kNewMapForAllFiles), QStr(kNewMapForAllFiles));
  TRef<IKorvanMapViews> views = view->MapViews();
  for (int32_t i = 0; i < views->Count(); ++i) {
    TRef<IKorvanMap> map = views->Item(i)->Map();
    TRef<IKorvanAC> access = map->AccessControl();
    if (!access->HasRight(1) || !access->HasRight(16)) continue;
    if (map->MapKind() == 2) {
      TVariant guid, number;
      db->LocalToGlobalId(map->Id(), guid, number);
      cbbMaps->addItem(QStr(map->Name()), QStr(VarToStr(guid) + VarToStr(number)));
    }
    CheckStopRequest();
  }
  SelectMapById(selected);
}

void TImportForm::MapsDropDown() { FillMapList(); }

void TImportForm::SettingsBitBtnClick() {
  TRef<ParvekSettings::TSettings> settings = MakeRef<ParvekSettings::TSettings>();
  ShowSettingsDialog(this, settings.Get());
}

std::string TImportForm::GetSelectedMapId() const {
  return cbbMaps->currentIndex() < 0 ? std::string() : StdStr(cbbMaps->currentData().toString());
}

void TImportForm::SelectMapById(const std::string& anId) {
  const int index = anId.empty() ? -1 : cbbMaps->findData(QStr(anId), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) cbbMaps->setCurrentIndex(index);
  else SelectFirstMap();
}

void TImportForm::SelectFirstMap() {
  if (cbbMaps->count() > 0) cbbMaps->setCurrentIndex(0);
}

TRef<IKorvanPreferences> TImportForm::Preferences() const { return FKorvan ? FKorvan->Preferences() : TRef<IKorvanPreferences>(); }

// One key: a value that cannot be read falls back to its default for that key alone.
void TImportForm::ApplyPreference(const std::string& aKey, const std::string& aDefault,
                                  const std::function<void(const std::string& aValue)>& anApply) {
  std::string value = aDefault;
  if (TRef<IKorvanPreferences> preferences = Preferences()) value = VarToStr(preferences->ReadPreference(1, 0, aKey, TVariant(aDefault)));
  try {
    anApply(value);
  } catch (const EConvertError&) {
    anApply(aDefault);
  }
}

namespace {

struct TColumnKey {
  const char* Key;
  const char* Default;
  int Column;
};
// Each column's width has a key of its own.
constexpr TColumnKey kColumnKeys[] = {{"ImportKPT.IndexColumnWidth", "30", colNumber},
                                      {"ImportKPT.TypeColumnWidth", "80", colKind},
                                      {"ImportKPT.VersionColumnWidth", "50", colVersion},
                                      {"ImportKPT.PathColumnWidth", "300", colPath},
                                      {"ImportKPT.InfoColumnWidth", "250", colInfo}};

} // namespace

std::vector<std::pair<const char*, QCheckBox*>> TImportForm::CheckBoxPreferences() const {
  return {{"ImportKPT.CadastralBlocksCheck", CadastralBlocksCheckBox},
          {"ImportKPT.ParcelsCheck", ParcelsCheckBox},
          {"ImportKPT.ParcelsPartsCheck", ParcelsPartsCheckBox},
          {"ImportKPT.ObjectsRealtyCheck", RealtyObjectsCheckBox},
          {"ImportKPT.OMSPointsCheck", OMSPointsCheckBox},
          {"ImportKPT.BoundsCheck", BoundsCheckBox},
          {"ImportKPT.ZonesCheck", ZonesCheckBox},
          {"ImportKPT.UpdateExistsObjectsCheck", UpdateExistsObjectsCheckBox},
          {"ImportKPT.IgnoreObjectsWithoutGeometryCheck", IgnoreObjectsWithoutGeometryCheckBox},
          {"ImportKPT.ChangeCoordinatesXYCheck", ChangeCoordinatesXYCheckBox}};
}

void TImportForm::LoadPreferences() {
  for (const TColumnKey& column : kColumnKeys)
    ApplyPreference(column.Key, column.Default, [&](const std::string& aValue) { lvFiles->setColumnWidth(column.Column, ToInteger(aValue)); });
  const auto checks = CheckBoxPreferences();
  for (const auto& [key, box] : checks) {
    const bool defaultChecked = box != ChangeCoordinatesXYCheckBox;
    ApplyPreference(key, defaultChecked ? "1" : "0", [box = box](const std::string& aValue) { box->setChecked(ToBoolean(aValue)); });
  }
  ParcelsCheckBoxClick();
  ApplyPreference("ImportKPT.AddCaptionItemIndex", "0", [this](const std::string& aValue) {
    const int index = ToInteger(aValue);
    if (index < 0 || index >= ComboBoxAddCaption->count()) throw EConvertError("item index out of range");
    ComboBoxAddCaption->setCurrentIndex(index);
  });
  ApplyPreference("ImportKPT.NewMapName", "Новая карта", [this](const std::string& aValue) { NewMapNameEdit->setText(QStr(aValue)); });
  FillMapList();
  ApplyPreference("ImportKPT.MapGUID", "", [this](const std::string& aValue) {
    if (aValue.empty()) SelectFirstMap();
    else SelectMapById(aValue);
  });
  int width = 400, height = 400, top = 300, left = 300;
  ApplyPreference("ImportKPT.ImportFormWidth", "400", [&](const std::string& aValue) { width = ToInteger(aValue); });
  ApplyPreference("ImportKPT.ImportFormHeight", "400", [&](const std::string& aValue) { height = ToInteger(aValue); });
  ApplyPreference("ImportKPT.ImportFormTop", "300", [&](const std::string& aValue) { top = ToInteger(aValue); });
  ApplyPreference("ImportKPT.ImportFormLeft", "300", [&](const std::string& aValue) { left = ToInteger(aValue); });
  resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
  move(left, top);
}

void TImportForm::SavePreferences() {
  TRef<IKorvanPreferences> preferences = Preferences();
  if (!preferences) return;
  const auto write = [&](const char* aKey, const std::string& aValue) { preferences->WritePreference(1, 0, aKey, TVariant(aValue)); };
  for (const TColumnKey& column : kColumnKeys) write(column.Key, std::to_string(lvFiles->columnWidth(column.Column)));
  const auto checks = CheckBoxPreferences();
  for (const auto& [key, box] : checks) write(key, box->isChecked() ? "-1" : "0");
  write("ImportKPT.AddCaptionItemIndex", std::to_string(ComboBoxAddCaption->currentIndex()));
  write("ImportKPT.NewMapName", StdStr(NewMapNameEdit->text()));
  if (cbbMaps->currentIndex() >= 0) write("ImportKPT.MapGUID", GetSelectedMapId());
  write("ImportKPT.ImportFormWidth", std::to_string(width()));
  write("ImportKPT.ImportFormHeight", std::to_string(height()));
  write("ImportKPT.ImportFormTop", std::to_string(y()));
  write("ImportKPT.ImportFormLeft", std::to_string(x()));
}

// ---- the run ----

std::string TImportForm::FormatLogLine(const std::vector<std::string>& aTexts, std::string_view aSeparator) {
  const auto [date, time] = LocaleSeparators();
  const QDateTime now = QDateTime::currentDateTime();
  const QString stamp = now.toString(QStringLiteral("dd'%1'MM'%1'yyyy hh'%2'mm'%2'ss").arg(date, time));
  std::string line = StdStr(stamp);
  for (const std::string& text : aTexts) line.append(aSeparator).append(text);
  return line;
}

void TImportForm::AddLogLine(const std::string& aLine, TLogLineKind aKind, const std::string& aPrefix) {
  // The saved lists escape what the line took from files and paths; the screen shows it as it is.
  const std::string saved = aPrefix + EscapeLogText(aLine);
  switch (aKind) {
  case llkError: FErrors.push_back(saved); break;
  case llkWarning: FWarnings.push_back(saved); break;
  default: FLog.push_back(saved); break;
  }
  const std::string text = aPrefix + aLine;
  QString html = QStr(text).toHtmlEscaped().replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
  const QColor colour = aKind == llkError ? QColor(Qt::red) : aKind == llkWarning ? palette().color(QPalette::Disabled, QPalette::Text) : QColor(Qt::black);
  html = QStringLiteral("<span style=\"white-space:pre;color:%1;%2\">%3</span>").arg(colour.name(), aKind == llkHeader ? QStringLiteral("font-weight:bold;") : QString(), html);
  LogRichEdit->append(html);
  LogRichEdit->verticalScrollBar()->setValue(LogRichEdit->verticalScrollBar()->maximum());
}

void TImportForm::AddLogLines(const std::vector<std::string>& aLines, TLogLineKind aKind, const std::string& aPrefix) {
  for (const std::string& line : aLines) AddLogLine(line, aKind, aPrefix);
}

void TImportForm::LogLine(const std::vector<std::string>& aTexts, TLogLineKind aKind) { AddLogLine(FormatLogLine(aTexts, "  "), aKind); }

// A header line naming a log file this run wrote, with the file as a link that opens it.
void TImportForm::AddLinkLine(const std::string& aText, const std::string& aPath) {
  const std::string link = StdStr(QUrl::fromLocalFile(QStr(aPath)).toString());
  FLog.push_back(EscapeLogText(FormatLogLine({aText, link}, "  ")));
  const QString stamp = QStr(FormatLogLine({aText}, "  ")).toHtmlEscaped();
  LogRichEdit->append(QStringLiteral("<b style=\"white-space:pre\">%1  <a href=\"%2\">%3</a></b>").arg(stamp, QStr(link).toHtmlEscaped(), QStr(link).toHtmlEscaped()));
  LogRichEdit->verticalScrollBar()->setValue(LogRichEdit->verticalScrollBar()->maximum());
}

bool TImportForm::OpenLogLink(const std::string& aLink) {
  const QUrl url(QStr(aLink));
  if (!url.isLocalFile()) return false;
  const std::string path = StdStr(url.toLocalFile());
  if (std::find(FSavedLogFiles.begin(), FSavedLogFiles.end(), path) == FSavedLogFiles.end()) return false;
  if (const TFileOpener& opener = FileOpener()) opener(path);
  else ShellExecuteFile(path);
  return true;
}

std::string TImportForm::LogFolder() {
  return StdStr(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Parvek"));
}

std::string TImportForm::SaveLogList(const std::vector<std::string>& aList, const std::string& aBase) {
  if (aList.empty()) return {};
  const QString folder = QStr(LogFolder());
  if (!QDir().mkpath(folder)) throw EFCreateError(Format("Не удалось создать папку \"%s\"", {StdStr(folder)}));
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
  QString path = QStringLiteral("%1/%2_%3.txt").arg(folder, QStr(aBase), stamp);
  // Two runs within one second keep their own files.
  for (int i = 1; QFileInfo::exists(path); ++i) path = QStringLiteral("%1/%2_%3_%4.txt").arg(folder, QStr(aBase), stamp).arg(i);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(Format("Не удалось записать файл \"%s\": %s", {StdStr(path), StdStr(file.errorString())}));
  for (const std::string& line : aList) {
    file.write(line.data(), static_cast<qint64>(line.size()));
    file.write("\r\n", 2);
  }
  if (!file.commit()) throw EFCreateError(Format("Не удалось записать файл \"%s\": %s", {StdStr(path), StdStr(file.errorString())}));
  FSavedLogFiles.push_back(StdStr(path));
  return StdStr(path);
}

void TImportForm::ResetImportState() {
  InitTransformation();
  TRef<IKorvanDb> db = FKorvan ? FKorvan->ActiveDb() : TRef<IKorvanDb>();
  if (!db) throw Exception("Не открыта база данных");
  FKorvanMapObjects = db->MapObjects();
  LogRichEdit->clear();
  DRectClear(FImportedObjectsBounds);
  GoToImportedObjectsButton->setEnabled(false);
  FLog.clear();
  FWarnings.clear();
  FErrors.clear();
  FSavedLogFiles.clear();
  static_cast<TTaskActivity*>(FRunContext->Activity())->ClearTerminated();
}

void TImportForm::ImportListedFile(TTalmirImporter& anImporter, const std::string& aPath, const std::string& aVersion,
                                   const std::string& aCaption) {
  TTalmirFileType kind = tmftUnknown;
  for (int i = tmftNone; i <= tmftLfr; ++i)
    if (!aCaption.empty() && FileTypeCaption(static_cast<TTalmirFileType>(i)) == aCaption) kind = static_cast<TTalmirFileType>(i);
  TRef<TTalmirFile> document = CreateTalmirDocument(kind, aVersion, aPath);
  if (!document) throw Exception(Format("Файлы вида \"%s\" не импортируются", {aCaption}));
  anImporter.ReadAndImportFile(*document, GetSelectedMapId());
}

void TImportForm::RunImport() {
  if (lvFiles->topLevelItemCount() == 0) return;
  if (cbbMaps->currentIndex() < 0) throw Exception("Не выбрана карта для импорта");
  ResetImportState();
  TBusy busy(*this);
  LogLine({kModuleTitle, "v" + FileVersion->Version()}, llkHeader);
  LogLine({"Процесс импорта запущен"}, llkHeader);
  FProcessed = true;
  SetControlsEnabled(false);
  ProgressBar->setMaximum(lvFiles->topLevelItemCount());
  ProgressBar->setValue(0);

  std::string failure;
  std::exception_ptr failureError;
  try {
    LogLine({"Проверка структуры данных и справочников..."}, llkHeader);
    if (!FRefBooksManager) throw Exception("Не  инициализирован \"FRefBooksManager\"");
    {
      TRunContextScope scope(*FRunContext);
      FRefBooksManager->EnsureRefBooks();
    }
    LogLine({"Проверка структуры данных и справочников успешно завершена"}, llkHeader);
    LogLine({"Импорт файлов"}, llkHeader);
    TTalmirImporter importer(FKorvan.Get(), FTableStructure.Get(), FRunContext.Get());
    FillImportSettings(importer.ImportSettings());
    for (int row = 0; row < lvFiles->topLevelItemCount(); ++row) {
      ProgressBar->setValue(ProgressBar->value() + 1);
      const QTreeWidgetItem* item = lvFiles->topLevelItem(row);
      const std::string caption = StdStr(item->text(colKind));
      const std::string version = StdStr(item->text(colVersion));
      const std::string path = StdStr(item->text(colPath));
      if (item->data(colKind, kRoleKind).toInt() == -1) {
        LogLine({caption, version, path, "файл не может быть прочитан: " + StdStr(item->text(colInfo))}, llkError);
        continue;
      }
      // The list shows such a file as unknown before the run; the run passes over it in silence.
      if (caption == kUnknownKind) continue;
      importer.Clear();
      try {
        ImportListedFile(importer, path, version, caption);
        DRectUnion(FImportedObjectsBounds, importer.ImportedObjectsBounds());
        if (!importer.Errors().empty()) {
          LogLine({caption, version, path, "файл содержит ошибки"}, llkError);
          AddLogLines(importer.Errors(), llkError, {});
        }
        if (!importer.Warnings().empty()) {
          LogLine({caption, version, path, "файл содержит предупреждения"}, llkWarning);
          AddLogLines(importer.Warnings(), llkWarning, {});
        }
        if (!importer.ObjectsWithoutGeometry().empty()) {
          LogLine({caption, version, path,
                   "файл содержит объекты без геометрии. Эти объекты не были импортированы, т.к. в общих настройках установлен признак "
                   "\"Игнорировать элементы без координат\". "},
                  llkWarning);
          AddLogLine("\tКадастровые номера объектов, без геометрии:", llkWarning);
          AddLogLines(importer.ObjectsWithoutGeometry(), llkWarning, "\t");
        }
        LogLine({caption, version, path, "файл импортирован"}, llkInformation);
      } catch (const EExecutionTerminated&) {
        throw;
      } catch (const std::exception& e) {
        LogLine({caption, version, path, e.what()}, llkError);
      }
      CheckStopRequest();
    }
  } catch (const EExecutionTerminated&) {
    // Met by the wizard between files or by the importer inside one: the same stop either way.
    static_cast<TTaskActivity*>(FRunContext->Activity())->ClearTerminated();
    failure = kStopped;
    failureError = std::make_exception_ptr(EExecutionTerminated(kStopped));
  } catch (const std::exception& e) {
    failure = e.what();
    failureError = std::current_exception();
  }
  // How the run ended, before the logs are saved, so that each saved log says it too.
  if (failureError) LogLine({failure == kStopped ? "Процесс импорта остановлен" : "Процесс импорта прерван: " + failure}, llkError);
  else if (!FErrors.empty()) LogLine({"Процесс импорта завершен с ошибками"}, llkHeader);
  else LogLine({"Процесс импорта завершен"}, llkHeader);

  // The logs are saved whatever happened; a log that cannot be written leaves the others saved.
  std::string logPath, warningPath, errorPath, saveError;
  const auto save = [&](const std::vector<std::string>& aList, const char* aBase, std::string& aPath) {
    try {
      aPath = SaveLogList(aList, aBase);
    } catch (const std::exception& e) {
      if (saveError.empty()) saveError = e.what();
    }
  };
  save(FLog, "ParvekLogs", logPath);
  save(FWarnings, "ParvekWarnings", warningPath);
  save(FErrors, "ParvekErrors", errorPath);
  SetControlsEnabled(true);
  ProgressBar->setValue(0);
  FProcessed = false;
  GoToImportedObjectsButton->setEnabled(!DRectIsEmpty(FImportedObjectsBounds));

  if (!logPath.empty()) AddLinkLine("Журнал процесса импорта сохранен в файле", logPath);
  if (!warningPath.empty()) AddLinkLine("Журнал описания объектов без геометрии сохранен в файле:", warningPath);
  if (!errorPath.empty()) AddLinkLine("Журнал ошибок сохранен в файле:", errorPath);
  if (!saveError.empty()) LogLine({"Журнал не сохранен: " + saveError}, llkError);
  if (failureError) {
    // A stopped or failed run leaves Next enabled; its message is shown once, by the handler it reaches.
    btnNext->setEnabled(true);
    btnNext->setText(QStringLiteral("Импорт"));
    std::rethrow_exception(failureError);
  }
}

void TImportForm::MoveToImportedObjects() {
  if (!FKorvan || DRectIsEmpty(FImportedObjectsBounds)) return;
  TRef<IKorvanMainWindow> window = FKorvan->MainWindow();
  window->MapWindow()->View()->ShowRect(FImportedObjectsBounds.X1, FImportedObjectsBounds.Y1, FImportedObjectsBounds.X2,
                                        FImportedObjectsBounds.Y2);
}
