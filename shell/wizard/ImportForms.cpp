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
#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <memory>

#include "Libraries/CoordinateSystems/ContourTransformers.h"
#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/CoordinateSystems/Dialogs/TransformControl.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/documents/PlanStream.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "import/CsDataList.h"
#include "import/ParvekTransformations.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "platform/rtl/FileOpenChecks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/text/EscapedTexts.h"
#include "Libraries/Controls/FileVersions.h"
#include "shell/dialogs/MinorDialogs.h"
#include "shell/grid/CsDataFrames.h"

namespace {

constexpr const char* kUnknownKind = "Неизвестный";
constexpr const char* kStopped = "Процесс остановлен";
// A file cut short by a stop, in one wording wherever the importer met the stop.
constexpr const char* kStoppedInFile = "Процесс принудительно остановлен";
constexpr const char* kModuleTitle = "Импорт файлов Талмира";
constexpr int kPageCount = 4;
constexpr int kLogPage = 3;
constexpr int kTransformationPage = 2;
// How long hints stay up, in milliseconds.
constexpr int kHintHidePause = 20000;

// File-list columns.
enum : int { colNumber, colKind, colVersion, colPath, colInfo };
// The path column's data: the name as the system gave it (Qt::UserRole), and what listing recognised.
constexpr int kListedRole = Qt::UserRole + 1;

// What listing a file recognised, kept with its row: the run takes it instead of reading the file's start
// and header again (the header when listing read it), as long as the file is the one listed and unwritten
// since (its status changes with every write).
struct TListedRecognition {
  TTalmirFileType Kind = tmftNone;
  std::string Version;
  TRef<TTalmirFileInfoData> InfoData;
  struct stat Status {};

  bool StillHolds(const std::string& aPath) const {
    struct stat now {};
    return ::stat(aPath.c_str(), &now) == 0 && now.st_dev == Status.st_dev && now.st_ino == Status.st_ino &&
           now.st_size == Status.st_size && now.st_mtim.tv_sec == Status.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == Status.st_mtim.tv_nsec && now.st_ctim.tv_sec == Status.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == Status.st_ctim.tv_nsec;
  }
};
using TListedRecognitionRef = std::shared_ptr<const TListedRecognition>;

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
  double value = 0;
  if (!TryStrToFloatInv(text, value)) throw EConvertError(Format("'%s' is not a valid boolean value", {aText}));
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

// The run's progress sink: counts the objects the importer writes.
class TImportActivity : public TTaskActivity {
public:
  void OperationIterate(std::string_view, int32_t aStepCount) override { FSteps += aStepCount; }
  int64_t FSteps = 0;
};

// Marks a loop that pumps messages: Close during it requests a stop; a wizard released meanwhile is
// freed once the outermost loop has ended.
struct TImportForm::TBusy {
  QPointer<TImportForm> FForm;
  explicit TBusy(TImportForm& aForm) : FForm(&aForm) { ++aForm.FBusy; }
  ~TBusy() {
    if (FForm && --FForm->FBusy == 0 && FForm->FReleaseWhenIdle) FForm->deleteLater();
  }
};

TImportForm::TImportForm(QWidget* aParent)
    : TNonModalForm(aParent), FImportActivity(MakeRef<TImportActivity>()), FRunContext(MakeRef<TRunContext>(FImportActivity.Get())) {
  setWindowTitle(QString::fromUtf8(kModuleTitle));
  setMinimumSize(830, 600);
  resize(830, 600);
  setObjectName(QStringLiteral("ImportForm"));
  DRectClear(FImportedObjectsBounds);

  // The run's one pump lets the wizard's window messages through.
  FRunContext->Pump().SetHook([this] { PumpMessages(); });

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
    lvFiles->header()->setStretchLastSection(false);
    lvFiles->setColumnWidth(colNumber, 30);
    // The version, a short text, as wide as its caption; the path, which tells the files apart, wider.
    lvFiles->setColumnWidth(colVersion, lvFiles->header()->sectionSizeHint(colVersion));
    lvFiles->setColumnWidth(colPath, 300);
    lvFiles->setColumnWidth(colInfo, 250);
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
    for (QCheckBox* box : {CadastralBlocksCheckBox, ParcelsCheckBox}) kindsLayout->addWidget(box);
    // The parts box stands indented under the land plots.
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(20, 0, 0, 0);
    indented->addWidget(ParcelsPartsCheckBox);
    kindsLayout->addLayout(indented);
    for (QCheckBox* box : {RealtyObjectsCheckBox, OMSPointsCheckBox, BoundsCheckBox, ZonesCheckBox}) kindsLayout->addWidget(box);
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
      if (TCoordinateSystemCatalog* catalog = CoordinateSystemCatalog();
          catalog && ShowCoordinateSystemEditor(this, catalog, {cseDisableNull}, def))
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
  // The user choosing an entry after the first enables the (hidden) duplicate-removal button.
  connect(cbbMaps, &QComboBox::activated, this, [this](int anIndex) { btnRemoveDuplicates->setEnabled(anIndex > 0); });
  // The duplicate-removal dialog is a frame that is given no map.
  connect(btnRemoveDuplicates, &QPushButton::clicked, this, [this] { ShowRemoveDuplicatesDialog(this, FKorvan, {}); });

  // FormCreate.
  FParvekTransformation = std::make_unique<TCustomTransformation>();
  FCsDataList = std::make_unique<TCsDataList>();
  CsDataFrame->SetCsDataList(FCsDataList.get());
  // Hints stay up long enough to read the longer ones, in every window of the application; Qt's
  // pointing hand is already the system's cursor.
  SetHintHidePause(kHintHidePause);
  ShowPage(0);
}

TImportForm::~TImportForm() {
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
  if (TRef<IKorvanDb> db = FKorvan ? FKorvan->ActiveDb() : TRef<IKorvanDb>()) FKorvanMapObjects = db->MapObjects();
  TRef<TTableStructure> structure = MakeRef<TTableStructure>(FKorvan.Get());
  structure->Load(GetConfigFileName());
  FTableStructure = structure;
  FRefBooksManager = MakeRef<TRefBooksManager>(FKorvan.Get(), FTableStructure.Get());
  // The host's GDAL folder, joined as a path.
  if (FKorvan) FGdalProvider = TGDALCoordinateSystemProvider::TryCreate(JoinPath({FKorvan->HostFolder(), "GDAL"}));
  // The bridge is loaded now, so that one that does not load or start fails Init; the catalog is set up
  // at its first use, as listing the systems asks PROJ for all it knows.
  if (FGdalProvider) FGdalProvider->Initialize();
  FCoordinateSystemCatalog = std::make_unique<TCoordinateSystemCatalog>(std::initializer_list<TCoordinateSystemProvider*>{FGdalProvider.Get()});
  FCatalogSetUp = false;
  CsDataFrame->SetCoordinateSystemCatalog(FCoordinateSystemCatalog.get());
  FDatabaseCoordinateReferences = aDatabaseCoordinateReference;
  SetSourceCoordinateSystem(aDatabaseCoordinateReference);
}

TCoordinateSystemCatalog* TImportForm::CoordinateSystemCatalog() {
  if (FCoordinateSystemCatalog && !FCatalogSetUp) {
    // Set up once: what a failure leaves is kept, as a failed Initialize leaves it.
    FCatalogSetUp = true;
    FCoordinateSystemCatalog->Initialize();
  }
  return FCoordinateSystemCatalog.get();
}

void TImportForm::Release() {
  if (Busy()) {
    FReleaseWhenIdle = true;
    // The host is letting the add-on go: the importer stops inside the file as well.
    FTerminated = true;
    FRunContext->Activity()->Terminate();
    hide();
    return;
  }
  delete this;
}

// ---- navigation ----

int TImportForm::CurrentPage() const { return PageControl->currentIndex(); }

void TImportForm::ShowPage(int anIndex) { PageControl->setCurrentIndex(anIndex); }

void TImportForm::showEvent(QShowEvent* anEvent) {
  TNonModalForm::showEvent(anEvent);
  if (anEvent->spontaneous()) return;
  RunGuarded([this] { FormShow(); });
  // The window's coordinate system editors use the catalog.
  RunGuarded([this] { CoordinateSystemCatalog(); });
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
    FTerminated = true;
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
  // Without a window a stop asked for while the run is prepared (the files added) is honoured as the run
  // begins, so that its log names every file it did not start.
  if (FRunObserver && FProcessed && FRunObserver->StopRequested()) FTerminated = true;
  if (!FTerminated) return;
  FTerminated = false;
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
    FTerminated = true;
    return;
  }
  ShowPage(0);
  close();
}

// ---- the file list ----

void TImportForm::AddFiles(const std::vector<std::string>& aFileNames) {
  TBusy busy(*this);
  FTerminated = false;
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

bool TImportForm::AcceptsFileName(const std::string& aFileName) {
  return SameText(StdStr(QFileInfo(QStr(aFileName)).suffix()), "xml");
}

void TImportForm::AddFileToList(const std::string& aFileName) {
  if (!AcceptsFileName(aFileName)) return;
  // A file that does not open is told in Russian with the system's reason, before its kind is sought.
  if (const std::string failure = RegularFileOpenFailure(aFileName); !failure.empty()) throw EFOpenError(failure);
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(aFileName);
  // The status before the reading: a write while the file is read makes the run recognise it again.
  auto listed = std::make_shared<TListedRecognition>();
  const bool stated = ::stat(aFileName.c_str(), &listed->Status) == 0;
  // The list of a run without a window is never shown: its kind is enough, and the importer reads the
  // header while the plan's readers go through the file.
  const bool shown = !FRunObserver;
  if (shown) file->ScanFileInfo();
  else file->DetectFileType();
  auto* item = new QTreeWidgetItem(lvFiles);
  item->setText(colKind, QStr(FileTypeCaption(file->FFileType)));
  item->setText(colVersion, QStr(file->FFileVersion));
  item->setText(colPath, QStr(aFileName));
  // The name as the system gave it, byte for byte: one that is no UTF-8 would not come back from the text.
  item->setData(colPath, Qt::UserRole, QByteArray::fromStdString(aFileName));
  if (shown) item->setText(colInfo, QStr(GetFileInfoText(*file)));
  if (stated) {
    listed->Kind = file->FFileType;
    listed->Version = file->FFileVersion;
    listed->InfoData = file->FInfoData;
    item->setData(colPath, kListedRole, QVariant::fromValue(TListedRecognitionRef(std::move(listed))));
  }
  // The count of rows it makes; a removal renumbers nothing.
  item->setText(colNumber, QString::number(lvFiles->topLevelItemCount()));
}

std::string TImportForm::GetFileInfoText(const TTalmirFile& aFile) {
  if (!aFile.FInfoData) return "Формат не поддерживается";
  return Format("%s (№%s от %s)", {aFile.FInfoData->FCadastralNumber, aFile.FInfoData->FCertificationDocNumber,
                                   aFile.FInfoData->FCertificationDocDate});
}

void TImportForm::RemoveSelectedFiles() {
  const QList<QTreeWidgetItem*> selected = lvFiles->selectedItems();
  if (selected.isEmpty()) return;
  int first = lvFiles->topLevelItemCount();
  for (QTreeWidgetItem* item : selected) first = std::min(first, lvFiles->indexOfTopLevelItem(item));
  qDeleteAll(selected);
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
  case 2: {
    TCoordinateSystemCatalog* catalog = CoordinateSystemCatalog();
    if (!catalog) throw Exception("Не инициализирован каталог систем координат");
    if (TransformationTypeComboBox->currentIndex() == 1) {
      // A source no point transforms from is refused before anything is written, saying why.
      CheckSourceTransforms(*catalog, FSourceCoordinateReferences, FDatabaseCoordinateReferences);
      static_cast<TCsTransformation&>(*FParvekTransformation)
          .Initialize(*catalog, FSourceCoordinateReferences, FDatabaseCoordinateReferences);
    } else
      static_cast<TCustomTransformation&>(*FParvekTransformation)
          .Initialize(FCsDataList.get(), *catalog, FSourceCoordinateReferences, FDatabaseCoordinateReferences);
    break;
  }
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

// One key: its stored value (the default when none is) applied; a value that cannot be read raises the
// conversion error, and the keys read before it stay applied.
void TImportForm::ApplyPreference(const std::string& aKey, const std::string& aDefault,
                                  const std::function<void(const std::string& aValue)>& anApply) {
  std::string value = aDefault;
  if (TRef<IKorvanPreferences> preferences = Preferences()) value = VarToStr(preferences->ReadPreference(1, 0, aKey, TVariant(aDefault)));
  anApply(value);
}

namespace {

struct TColumnKey {
  const char* Key;
  const char* Default; // nil: the width the form gives the column
  int Column;
};
// The widths of the first four file-list columns; the information column keeps its design width. The
// version and path columns have, until a width is stored, the widths the form gives them: the version its
// caption's, the path its design width.
constexpr TColumnKey kColumnKeys[] = {{"ImportKPT.IndexColumnWidth", "30", colNumber},
                                      {"ImportKPT.VersionColumnWidth", "50", colKind},
                                      {"ImportKPT.PathColumnWidth", nullptr, colVersion},
                                      {"ImportKPT.InfoColumnWidth", nullptr, colPath}};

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
    ApplyPreference(
        column.Key, column.Default ? column.Default : std::to_string(lvFiles->columnWidth(column.Column)),
        [&](const std::string& aValue) { lvFiles->setColumnWidth(column.Column, ToInteger(aValue)); });
  const auto checks = CheckBoxPreferences();
  for (const auto& [key, box] : checks) {
    const bool defaultChecked = box != ChangeCoordinatesXYCheckBox;
    ApplyPreference(key, defaultChecked ? "1" : "0", [box = box](const std::string& aValue) { box->setChecked(ToBoolean(aValue)); });
  }
  ParcelsCheckBoxClick();
  ApplyPreference("ImportKPT.AddCaptionItemIndex", "0",
                  [this](const std::string& aValue) { ComboBoxAddCaption->setCurrentIndex(ToInteger(aValue)); });
  ApplyPreference("ImportKPT.NewMapName", "Новая карта", [this](const std::string& aValue) { NewMapNameEdit->setText(QStr(aValue)); });
  FillMapList();
  ApplyPreference("ImportKPT.MapGUID", "", [this](const std::string& aValue) {
    if (aValue.empty()) SelectFirstMap();
    else SelectMapById(aValue);
  });
  // Each value takes effect as it is read; the minimum size overrides a smaller stored one.
  ApplyPreference("ImportKPT.ImportFormWidth", "400", [this](const std::string& aValue) { resize(ToInteger(aValue), height()); });
  ApplyPreference("ImportKPT.ImportFormHeight", "400", [this](const std::string& aValue) { resize(width(), ToInteger(aValue)); });
  ApplyPreference("ImportKPT.ImportFormTop", "300", [this](const std::string& aValue) { move(x(), ToInteger(aValue)); });
  ApplyPreference("ImportKPT.ImportFormLeft", "300", [this](const std::string& aValue) { move(ToInteger(aValue), y()); });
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

void TImportForm::KeepLogLine(const std::string& aSaved, TLogLineKind aKind) {
  switch (aKind) {
  case llkError: FErrors.push_back(aSaved); break;
  case llkWarning: FWarnings.push_back(aSaved); break;
  default: FLog.push_back(aSaved); break;
  }
  if (FRunObserver) FRunObserver->LineAdded(aSaved, aKind);
}

void TImportForm::ShowLogLine(const std::string& aText, TLogLineKind aKind) {
  QString html = QStr(aText).toHtmlEscaped().replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
  const QColor colour = aKind == llkError ? QColor(Qt::red) : aKind == llkWarning ? palette().color(QPalette::Disabled, QPalette::Text) : QColor(Qt::black);
  html = QStringLiteral("<span style=\"white-space:pre;color:%1;%2\">%3</span>").arg(colour.name(), aKind == llkHeader ? QStringLiteral("font-weight:bold;") : QString(), html);
  LogRichEdit->append(html);
  LogRichEdit->verticalScrollBar()->setValue(LogRichEdit->verticalScrollBar()->maximum());
}

void TImportForm::AddLogLine(const std::string& aLine, TLogLineKind aKind, const std::string& aPrefix) {
  // The saved lists escape what the line took from files and paths; the screen shows it as it is.
  KeepLogLine(aPrefix + EscapeControlCharacters(aLine), aKind);
  ShowLogLine(aPrefix + aLine, aKind);
}

template <class TLines>
void TImportForm::AddLogLines(const TLines& aLines, TLogLineKind aKind, const std::string& aPrefix) {
  size_t count = 0;
  for (const auto& line : aLines) {
    KeepLogLine(aPrefix + EscapeControlCharacters(line), aKind);
    if (++count <= kShownListLines) ShowLogLine(aPrefix + std::string(line), aKind);
  }
  if (count > kShownListLines)
    ShowLogLine(aPrefix + Format("… и ещё %d: в окне не показаны, все они есть в сохранённом журнале",
                                 {static_cast<int64_t>(count - kShownListLines)}),
                aKind);
}

void TImportForm::LogLine(const std::vector<std::string>& aTexts, TLogLineKind aKind) { AddLogLine(FormatLogLine(aTexts, "  "), aKind); }

void TImportForm::LogMessageLine(const std::vector<std::string>& aTexts, const std::string& aMessage, TLogLineKind aKind) {
  std::vector<std::string> texts = aTexts;
  texts.push_back(aMessage);
  const std::string line = FormatLogLine(texts, "  ");
  // The message's line breaks end lines of the saved log, each further line begun by a tab as the lines
  // under a heading are, so that nothing the message quotes can pass for a line of the log's own.
  const std::string head = line.substr(0, line.size() - aMessage.size());
  KeepLogLine(EscapeControlCharacters(head) + EscapeControlCharacters(aMessage, "\r\n\t"), aKind);
  ShowLogLine(line, aKind);
}

// A header line naming a log file this run wrote, with the file as a link that opens it.
void TImportForm::AddLinkLine(const std::string& aText, const std::string& aPath) {
  const std::string link = StdStr(QUrl::fromLocalFile(QStr(aPath)).toString());
  KeepLogLine(EscapeControlCharacters(FormatLogLine({aText, link}, "  ")), llkHeader);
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

std::string TImportForm::SaveLogList(const TTextLines& aList, const std::string& aBase) {
  if (aList.empty()) return {};
  const QString folder = QStr(LogFolder());
  // A folder that cannot be made shows as its file that cannot be written.
  QDir().mkpath(folder);
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
  QString path = QStringLiteral("%1/%2_%3.txt").arg(folder, QStr(aBase), stamp);
  // Two runs within one second keep their own files.
  for (int i = 1; QFileInfo::exists(path); ++i) path = QStringLiteral("%1/%2_%3_%4.txt").arg(folder, QStr(aBase), stamp).arg(i);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(Format("Не удалось записать файл \"%s\": %s", {StdStr(path), StdStr(file.errorString())}));
  // Code page 1251, lines ended by CR LF; UTF-8 after its mark only when 1251 cannot hold the text. Written
  // in pieces: a plan's list of numbers may run to hundreds of thousands of lines.
  LinesToAnsiOrMarkedUtf8(
      aList.size(), [&aList](size_t anIndex) { return aList[anIndex]; },
      [&file](std::string_view aBytes) { file.write(aBytes.data(), static_cast<qint64>(aBytes.size())); });
  if (!file.commit()) throw EFCreateError(Format("Не удалось записать файл \"%s\": %s", {StdStr(path), StdStr(file.errorString())}));
  FSavedLogFiles.push_back(StdStr(path));
  if (FRunObserver) FRunObserver->LogSaved(StdStr(path));
  return StdStr(path);
}

void TImportForm::ResetImportState() {
  InitTransformation();
  TRef<IKorvanDb> db = FKorvan ? FKorvan->ActiveDb() : TRef<IKorvanDb>();
  if (!db) throw Exception("Не открыта база данных");
  FKorvanMapObjects = db->MapObjects();
  LogRichEdit->clear();
  DRectClear(FImportedObjectsBounds);
  FLog.clear();
  FWarnings.clear();
  FErrors.clear();
  FSavedLogFiles.clear();
  FTerminated = false;
}

TRef<TTalmirFile> TImportForm::ListedDocument(const std::string& aPath, const std::string& aVersion,
                                              const std::string& aCaption, const QVariant& aListed) {
  TTalmirFileType kind = tmftUnknown;
  for (int i = tmftNone; i <= tmftLfr; ++i)
    if (!aCaption.empty() && FileTypeCaption(static_cast<TTalmirFileType>(i)) == aCaption) kind = static_cast<TTalmirFileType>(i);
  TRef<TTalmirFile> document = CreateTalmirDocument(kind, aVersion, aPath);
  if (!document) throw Exception(Format("Файлы вида \"%s\" не импортируются", {aCaption}));
  // The file may have gone or changed its rights since it was listed: told as the list tells it.
  if (const std::string failure = RegularFileOpenFailure(aPath); !failure.empty()) throw EFOpenError(failure);
  // The file as listed keeps its recognition: the importer then reads it without recognising it again.
  if (const TListedRecognitionRef listed = aListed.value<TListedRecognitionRef>();
      listed && listed->Kind == kind && listed->Version == aVersion && listed->StillHolds(aPath)) {
    document->FFileType = listed->Kind;
    document->FFileVersion = listed->Version;
    document->FInfoData = listed->InfoData;
  }
  return document;
}

void TImportForm::ImportListedFile(TTalmirImporter& anImporter, const std::string& aPath, const std::string& aVersion,
                                   const std::string& aCaption, const QVariant& aListed,
                                   std::unique_ptr<TPlanStream> aStarted) {
  TRef<TTalmirFile> document = ListedDocument(aPath, aVersion, aCaption, aListed);
  // Loading lets the run's messages through as importing does: the importer reads the file under its run.
  anImporter.ReadAndImportFile(*document, GetSelectedMapId(), std::move(aStarted));
}

std::unique_ptr<TPlanStream> TImportForm::StartFirstListedFile(int& aRow) {
  aRow = -1;
  for (int row = 0; row < lvFiles->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = lvFiles->topLevelItem(row);
    if (item->text(colKind) == QString::fromUtf8(kUnknownKind)) continue;
    // Whatever fails here fails again in the file's turn, where it is told.
    try {
      TRunContextScope scope(*FRunContext);
      TRef<TTalmirFile> document = ListedDocument(item->data(colPath, Qt::UserRole).toByteArray().toStdString(),
                                                  StdStr(item->text(colVersion)), StdStr(item->text(colKind)),
                                                  item->data(colPath, kListedRole));
      if (document->FFileType == tmftNone) return nullptr;
      TRef<TImportSettings> settings = MakeRef<TImportSettings>();
      FillImportSettings(*settings);
      std::unique_ptr<TPlanStream> stream = TTalmirImporter::StartReading(*document, *settings);
      if (stream) aRow = row;
      return stream;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

void TImportForm::ImportWithoutWindow(const std::vector<std::string>& aFileNames, TMapEntry aMap,
                                      const TCoordinateReferenceDef* aSourceSystem,
                                      std::optional<bool> aChangeCoordinatesXY,
                                      TImportRunObserver& anObserver,
                                      std::optional<bool> anIgnoreObjectsWithoutGeometry) {
  if (isVisible() || Busy()) throw Exception("Мастер импорта открыт: импорт без окна невозможен, пока он не закрыт");
  struct TObserving {
    TImportForm& Form;
    ~TObserving() { Form.FRunObserver = nullptr; }
  } observing{*this};
  FRunObserver = &anObserver;
  FormShow();
  SelectMapEntry(aMap);
  if (aSourceSystem) {
    TransformationTypeComboBox->setCurrentIndex(1);
    SetSourceCoordinateSystem(*aSourceSystem);
  }
  if (aChangeCoordinatesXY) ChangeCoordinatesXYCheckBox->setChecked(*aChangeCoordinatesXY);
  if (anIgnoreObjectsWithoutGeometry) IgnoreObjectsWithoutGeometryCheckBox->setChecked(*anIgnoreObjectsWithoutGeometry);
  AddFiles(aFileNames);
  ShowPage(kLogPage);
  RunImport();
}

void TImportForm::SelectMapEntry(TMapEntry aMap) {
  // The list begins with the two new-map entries; the maps of the project follow them.
  constexpr int kFirstMap = 2;
  switch (aMap) {
  case meNewForEachFile: SelectMapById(std::string(kNewMapForEachFile)); break;
  case meNewForAllFiles: SelectMapById(std::string(kNewMapForAllFiles)); break;
  case meProjectMap:
    // The saved map when it is one of the project's, else the first of them.
    if (cbbMaps->currentIndex() >= kFirstMap) break;
    if (cbbMaps->count() <= kFirstMap) throw ENoProjectMap("В проекте нет карты, в которую можно импортировать");
    cbbMaps->setCurrentIndex(kFirstMap);
    break;
  case meSaved: break;
  }
}

void TImportForm::PumpMessages() {
  QCoreApplication::processEvents();
  if (!FRunObserver || !FProcessed) return;
  FRunObserver->FileProgress(FImportActivity->FSteps);
  // Without a window nothing waits for the file's end: the importer stops at its next check.
  if (FRunObserver->StopRequested()) {
    FTerminated = true;
    FRunContext->Activity()->Terminate();
  }
}

void TImportForm::NotifyFileEnded(TListedFileOutcome anOutcome, const std::string& aReason) {
  if (FRunObserver) FRunObserver->FileEnded(anOutcome, aReason, FImportActivity->FSteps);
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
  const int count = lvFiles->topLevelItemCount();
  ProgressBar->setMaximum(count);
  ProgressBar->setValue(0);

  std::exception_ptr failure;
  // The first row the run has not started.
  int notStarted = 0;
  try {
    // Without a window a stop may come before the first file: it starts none and writes nothing.
    if (FRunObserver) CheckStopRequest();
    LogLine({"Проверка структуры данных и справочников..."}, llkHeader);
    if (!FRefBooksManager) throw Exception("Не  инициализирован \"FRefBooksManager\"");
    // The first plan's readers go through it while the reference books are checked.
    int startedRow = -1;
    std::unique_ptr<TPlanStream> started = StartFirstListedFile(startedRow);
    {
      TRunContextScope scope(*FRunContext);
      try {
        FRefBooksManager->EnsureRefBooks();
      } catch (const std::exception&) {
        // A stop asked for while the books were checked (waiting, say, for the lock another program holds
        // on the database) stops the run, which has started no file, whatever the check met.
        CheckStopRequest();
        throw;
      }
    }
    LogLine({"Проверка структуры данных и справочников успешно завершена"}, llkHeader);
    LogLine({"Импорт файлов"}, llkHeader);
    TTalmirImporter importer(FKorvan.Get(), FTableStructure.Get(), FRunContext.Get());
    FillImportSettings(importer.ImportSettings());
    if (FRunObserver) CheckStopRequest();
    for (int row = 0; row < count; ++row) {
      ProgressBar->setValue(ProgressBar->value() + 1);
      const QTreeWidgetItem* item = lvFiles->topLevelItem(row);
      const std::string caption = StdStr(item->text(colKind));
      const std::string version = StdStr(item->text(colVersion));
      const std::string path = item->data(colPath, Qt::UserRole).toByteArray().toStdString();
      FImportActivity->FSteps = 0;
      notStarted = row + 1;
      if (FRunObserver) FRunObserver->FileStarted(row, count, path);
      // The list shows such a file as unknown before the run; the run passes over it in silence. Without a
      // window its end says what kept it out, where that is known: a kind of the agency not imported, or a
      // declared encoding the reader does not support.
      if (caption == kUnknownKind) {
        if (!FRunObserver) continue;
        if (const std::string unread = UnreadAgencyKindName(path); !unread.empty()) {
          NotifyFileEnded(lfoSkipped, Format("вид файла Талмира не импортируется (%s)", {unread}));
        } else {
          const std::string encoding = UnsupportedDeclaredEncoding(path);
          NotifyFileEnded(lfoUnknown, encoding.empty() ? encoding
                                                       : Format("кодировка файла не поддерживается (%s)", {encoding}));
        }
        continue;
      }
      importer.Clear();
      try {
        ImportListedFile(importer, path, version, caption, item->data(colPath, kListedRole),
                         row == startedRow ? std::move(started) : nullptr);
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
          if (FRunObserver)
            FRunObserver->FileLeftOutObjectsWithoutGeometry(static_cast<int64_t>(importer.ObjectsWithoutGeometry().size()));
        }
        const int errors = static_cast<int>(importer.Errors().size());
        if (importer.NoShapeTransformed()) {
          // Every shape failed, which is no import: objects that had a geometry kept it, the others were
          // written without a coordinate.
          const int64_t kept = importer.ObjectsWithShapesKept();
          const std::string reason =
              kept == 0 ? Format("ни одна фигура файла не трансформирована, объекты записаны без координат (ошибок: %d)",
                                 {errors})
                        : Format("ни одна фигура файла не трансформирована: объекты, у которых была геометрия, сохранили "
                                 "её (%d), остальные записаны без координат (ошибок: %d)",
                                 {kept, errors});
          LogLine({caption, version, path, reason}, llkError);
          NotifyFileEnded(lfoFailed, reason);
        } else {
          // Every log tells the file as its outcome does.
          const std::string reason = errors == 0 ? std::string() : Format("файл содержит ошибки (%d)", {errors});
          LogLine({caption, version, path, reason.empty() ? "файл импортирован" : "файл импортирован, " + reason},
                  llkInformation);
          NotifyFileEnded(lfoImported, reason);
        }
      } catch (const EExecutionTerminated&) {
        // The importer stopped inside the file: the file ends as on any failure, and so does the run.
        LogLine({caption, version, path, kStoppedInFile}, llkError);
        NotifyFileEnded(lfoFailed, kStoppedInFile);
        throw;
      } catch (const std::exception& e) {
        LogMessageLine({caption, version, path}, e.what(), llkError);
        NotifyFileEnded(lfoFailed, e.what());
      }
      CheckStopRequest();
    }
  } catch (const EExecutionTerminated&) {
    // The wizard's check after a file, or the importer inside one when the host lets the add-on go.
    static_cast<TTaskActivity*>(FRunContext->Activity())->ClearTerminated();
    failure = std::make_exception_ptr(EExecutionTerminated(kStopped));
    // Without a window the saved log is all that tells the stop afterwards: the files not started, then
    // the stop itself.
    if (FRunObserver) {
      for (int row = notStarted; row < count; ++row) {
        const QTreeWidgetItem* item = lvFiles->topLevelItem(row);
        LogLine({StdStr(item->text(colKind)), StdStr(item->text(colVersion)),
                 item->data(colPath, Qt::UserRole).toByteArray().toStdString(), "импорт файла не начат"},
                llkInformation);
      }
      LogLine({"Процесс импорта остановлен"}, llkHeader);
    }
  } catch (...) {
    // Whatever ends the run, an object that is no exception too, passes on after the logs are saved.
    failure = std::current_exception();
  }

  // The logs are saved however the run ended. A log that cannot be written fails the saving with its
  // error, after the other logs are saved and the controls enabled.
  std::string logPath, warningPath, errorPath;
  std::exception_ptr saveFailure;
  const auto save = [&](std::string (TImportForm::*aSave)(), std::string& aPath) {
    try {
      aPath = (this->*aSave)();
    } catch (const std::exception&) {
      if (!saveFailure) saveFailure = std::current_exception();
    }
  };
  save(&TImportForm::SaveImportLog, logPath);
  save(&TImportForm::SaveWarningLog, warningPath);
  save(&TImportForm::SaveErrorLog, errorPath);
  SetControlsEnabled(true);
  ProgressBar->setValue(0);
  FProcessed = false;
  if (saveFailure || failure) {
    // A stopped or failed run writes no closing lines and leaves Next enabled; its message is shown once,
    // by the handler it reaches.
    btnNext->setEnabled(true);
    btnNext->setText(QStringLiteral("Импорт"));
    std::rethrow_exception(saveFailure ? saveFailure : failure);
  }
  // The closing lines follow the saving: the saved logs do not hold them.
  AddLinkLine("Журнал процесса импорта сохранен в файле", logPath);
  if (!FWarnings.empty()) AddLinkLine("Журнал описания объектов без геометрии сохранен в файле:", warningPath);
  if (!FErrors.empty()) {
    AddLinkLine("Журнал ошибок сохранен в файле:", errorPath);
    LogLine({"Процесс импорта завершен с ошибками"}, llkHeader);
  } else {
    LogLine({"Процесс импорта завершен"}, llkHeader);
  }
}

void TImportForm::MoveToImportedObjects() {
  // Bounds that nothing widened (no file wrote geometry) go as they are, four NaN.
  if (!FKorvan) return;
  TRef<IKorvanMainWindow> window = FKorvan->MainWindow();
  window->MapWindow()->View()->ShowRect(FImportedObjectsBounds.X1, FImportedObjectsBounds.Y1, FImportedObjectsBounds.X2,
                                        FImportedObjectsBounds.Y2);
}
