#pragma once
// The import wizard: the list of agency files, the import settings, the coordinate transformation and the
// log of a run, on four pages walked with Back and Next.

#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/TextLines.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/korvan/Korvan_TLB.h"
#include "Libraries/Controls/FormUtils.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class TCoordinateSystemCatalog;
class TCoordinateSystemProvider;
class TCsDataFrame;
class TCsDataList;
class TFileVersion;
class TImportActivity;
class TImportSettings;
class TParvekTransformation;
class TRefBooksManager;
class TRunContext;
class TTableStructure;
class TPlanStream;
class TTalmirFile;
class TTalmirImporter;
class TTransformControl;

// Kinds of log lines: header, information, error, warning.
enum TLogLineKind : int { llkHeader = 0, llkInformation = 1, llkError = 2, llkWarning = 3 };

// What a listed file came to in a run: imported, of no kind recognised, failed, or of a kind of the agency
// that is not imported.
enum TListedFileOutcome : int { lfoImported, lfoUnknown, lfoFailed, lfoSkipped };

// The import without a window asked for the project's map where the project has none to import into.
QEL_DECLARE_EXCEPTION(ENoProjectMap, Exception);

// Follows a run beside its log page, for the import without a window.
class TImportRunObserver {
public:
  virtual ~TImportRunObserver() = default;
  // A line of the log, as the saved logs hold it: what it took from files and paths escaped, a message's
  // line breaks (CR LF) each followed by a tab.
  virtual void LineAdded(const std::string& aLine, TLogLineKind aKind) = 0;
  // Row anIndex (from 0) of aCount begins; while it is imported, the objects written from it so far; how
  // it ended, with the reason of a failure, or for a file imported with error lines how many it has. A
  // row a stop or a failure of the run ends is not told ended.
  virtual void FileStarted(int anIndex, int aCount, const std::string& aPath) = 0;
  virtual void FileProgress(int64_t anObjectsWritten) = 0;
  virtual void FileEnded(TListedFileOutcome anOutcome, const std::string& aReason, int64_t anObjectsWritten) = 0;
  // Before its end: how many objects the file left out for want of coordinates, when it left out some.
  virtual void FileLeftOutObjectsWithoutGeometry(int64_t /*aCount*/) {}
  // A log file the run saved.
  virtual void LogSaved(const std::string& aPath) = 0;
  // Asked at every stop check and as the importer lets messages through: True asks for a stop, as Close
  // does, that also stops the importer inside the file.
  virtual bool StopRequested() = 0;
};

// The module's import wizard, a non-modal form owned by the host's main window.
class TImportForm : public TNonModalForm {
public:
  explicit TImportForm(QWidget* aParent = nullptr);
  ~TImportForm() override;

  // Binds the wizard to the host, in this order: map objects, the schema file, reference books, the
  // coordinate-system catalog and the database's coordinate system. A schema file that cannot be loaded
  // raises and binds nothing after it.
  void Init(IKorvanApplication* anKorvan, const TCoordinateReferenceDef& aDatabaseCoordinateReference);
  // Whether Init went through to its end.
  bool Initialized() const { return FCoordinateSystemCatalog != nullptr; }
  // The schema file beside the module.
  static std::string GetConfigFileName();
  // Frees the wizard now, or, while one of its loops pumps messages, asks that loop to stop and frees
  // the wizard once it has ended.
  void Release();

  // ---- navigation and the file list ----
  // Pumps pending messages; a stop request raises "Процесс остановлен".
  void CheckStopRequest();
  void SetControlsEnabled(bool aEnabled);
  void UpdateButtons();
  void Next();
  void Previous();
  // Close: during a loop it requests a stop; otherwise shows the first page and closes.
  void CloseClick();
  // Adds the files as the open dialog would hand them over, with progress and stop checks; a failure
  // ends the loop and is shown.
  void AddFiles(const std::vector<std::string>& aFileNames);
  void AddFileToList(const std::string& aFileName);
  // Where the open dialog starts: the folder files were last chosen from while the wizard lives (still
  // there), else the user's home folder.
  std::string OpenDialogFolder() const;
  static std::string GetFileInfoText(const TTalmirFile& aFile);
  void RemoveSelectedFiles();
  // A key released in the file list: Delete removes the selected files.
  void lvFilesKeyUp(int aKey);
  bool Busy() const { return FBusy > 0; }
  bool Processed() const { return FProcessed; }
  // The wizard's own stop request, which Close sets and the stop check after each file honours.
  bool Terminated() const { return FTerminated; }

  // ---- settings, transformation and preferences ----
  void FillImportSettings(TImportSettings& aSettings);
  std::unique_ptr<TParvekTransformation> CreateTransformation() const;
  void UpdateTransformationPage();
  void InitTransformation();
  void SetSourceCoordinateSystem(const TCoordinateReferenceDef& aReference);
  const TCoordinateReferenceDef& SourceCoordinateReference() const { return FSourceCoordinateReferences; }
  const TCoordinateReferenceDef& DatabaseCoordinateReference() const { return FDatabaseCoordinateReferences; }
  void FillMapList();
  std::string GetSelectedMapId() const;
  void SelectMapById(const std::string& anId);
  void SelectFirstMap();
  void LoadPreferences();
  void SavePreferences();
  // The target-map list opens: it is filled again, so that only maps still writable are offered.
  void MapsDropDown();
  // The (hidden) settings button: the settings dialog for the styles of imported objects.
  void SettingsBitBtnClick();
  TCsDataList& CsDataList() { return *FCsDataList; }
  // The catalog of coordinate systems, set up at its first use (most runs never use it); nil before Init.
  TCoordinateSystemCatalog* CoordinateSystemCatalog();

  // ---- the run ----
  // The entries of the target-map list the import without a window chooses from: the one saved with
  // the preferences, a new map for each file, one new map for all, the project's map.
  enum TMapEntry : int { meSaved, meNewForEachFile, meNewForAllFiles, meProjectMap };
  // The run without a window: the wizard as it is when shown (saved preferences, the first transformation
  // method), the map entry chosen, with aSourceSystem the method "По параметрам СК" from that system,
  // with aChangeCoordinatesXY "Поменять местами координаты X и Y" and with anIgnoreObjectsWithoutGeometry
  // "Игнорировать элементы без координат" ticked or not for this run (the saved choices stay), the files
  // added as from the open dialog, then the run on the log page, followed by anObserver. Refused while
  // the wizard is open; the project's map asked for where there is none raises ENoProjectMap before
  // anything is added. A file of no kind the import reads ends with a reason when its document element
  // names a kind of the agency that is not read (skipped) or its declared encoding is not supported. A
  // stop is recorded in the main log: the files not started, then that the run was stopped.
  void ImportWithoutWindow(const std::vector<std::string>& aFileNames, TMapEntry aMap,
                           const TCoordinateReferenceDef* aSourceSystem,
                           std::optional<bool> aChangeCoordinatesXY, TImportRunObserver& anObserver,
                           std::optional<bool> anIgnoreObjectsWithoutGeometry = std::nullopt);
  // Whether the file list takes a file of this name (an ".xml" file).
  static bool AcceptsFileName(const std::string& aFileName);
  void RunImport();
  void ResetImportState();
  // aListed: what listing the file recognised, which the run takes while the file is unwritten since.
  TRef<TTalmirFile> ListedDocument(const std::string& aPath, const std::string& aVersion, const std::string& aCaption,
                                   const QVariant& aListed);
  // aStarted: the file's readers, when StartFirstListedFile started them.
  void ImportListedFile(TTalmirImporter& anImporter, const std::string& aPath, const std::string& aVersion,
                        const std::string& aCaption, const QVariant& aListed, std::unique_ptr<TPlanStream> aStarted);
  // The readers of the first listed file that is imported, when listing recognised it as a plan read while
  // it is imported; aRow is its row, or -1.
  std::unique_ptr<TPlanStream> StartFirstListedFile(int& aRow);
  static std::string FormatLogLine(const std::vector<std::string>& aTexts, std::string_view aSeparator);
  void AddLogLine(const std::string& aLine, TLogLineKind aKind, const std::string& aPrefix = {});
  // Writes the lines whole (temporary file, then rename) in UTF-8 under a name no earlier run used;
  // empty lines list: no file, empty path. The lists hold their lines as saved: what came from a file or
  // a path has its control characters escaped, so that no text can add a line of its own; a message's line
  // breaks stay, each followed by a tab.
  std::string SaveLogList(const TTextLines& aList, const std::string& aBase);
  std::string SaveImportLog() { return SaveLogList(FLog, "ParvekLogs"); }
  std::string SaveWarningLog() { return SaveLogList(FWarnings, "ParvekWarnings"); }
  std::string SaveErrorLog() { return SaveLogList(FErrors, "ParvekErrors"); }
  // The folder of the log files: the user's configuration folder followed by "Parvek".
  static std::string LogFolder();
  const TTextLines& Log() const { return FLog; }
  const TTextLines& Errors() const { return FErrors; }
  const TTextLines& Warnings() const { return FWarnings; }
  const std::vector<std::string>& SavedLogFiles() const { return FSavedLogFiles; }
  const TDRect& ImportedObjectsBounds() const { return FImportedObjectsBounds; }
  void MoveToImportedObjects();
  // Opens a link of the log: only the log files this run wrote; anything else is shown, not opened.
  bool OpenLogLink(const std::string& aLink);

  // Seams: the open dialog (started in aFolder) and the opening of log files (tests answer them).
  using TOpenFilesDialog =
      std::function<std::vector<std::string>(QWidget* aParent, const std::string& aFolder)>;
  static TOpenFilesDialog SetOpenFilesDialog(TOpenFilesDialog aDialog);
  using TFileOpener = std::function<void(const std::string& aPath)>;
  static TFileOpener SetFileOpener(TFileOpener anOpener);

  // Controls, by their names on the form.
  QStackedWidget* PageControl;
  QWidget* TabSheetFileList;
  QWidget* TabSheetSettings;
  QWidget* TabSheetTransformations;
  QWidget* LogTabSheet;
  QProgressBar* ProgressBar;
  QPushButton* BtnPrev;
  QPushButton* btnNext;
  QPushButton* btnClose;
  QPushButton* BitBtnAbout;
  QPushButton* SettingsBitBtn;
  QPushButton* btnRemoveDuplicates;
  QTreeWidget* lvFiles;
  QPushButton* AddFileToListBitBtn;
  QPushButton* RemoveFileFromListBitBtn;
  QCheckBox* UpdateExistsObjectsCheckBox;
  QCheckBox* IgnoreObjectsWithoutGeometryCheckBox;
  QCheckBox* ChangeCoordinatesXYCheckBox;
  QComboBox* ComboBoxAddCaption;
  QCheckBox* CadastralBlocksCheckBox;
  QCheckBox* ParcelsCheckBox;
  QCheckBox* ParcelsPartsCheckBox;
  QCheckBox* RealtyObjectsCheckBox;
  QCheckBox* OMSPointsCheckBox;
  QCheckBox* BoundsCheckBox;
  QCheckBox* ZonesCheckBox;
  QComboBox* cbbMaps;
  QLineEdit* NewMapNameEdit;
  QComboBox* TransformationTypeComboBox;
  QStackedWidget* TransformationTypePageControl;
  TTransformControl* TransformControl;
  QLineEdit* CsEdit;
  QPushButton* CsEditButton;
  QPushButton* CSResetButton;
  QPlainTextEdit* CsMemo;
  QWidget* CustomTabSheet;
  TCsDataFrame* CsDataFrame;
  QTextBrowser* LogRichEdit;
  QPushButton* GoToImportedObjectsButton;
  TFileVersion* FileVersion;

protected:
  void showEvent(QShowEvent* anEvent) override;
  void closeEvent(QCloseEvent* anEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
  struct TBusy;
  void FormShow();
  void ShowPage(int anIndex);
  int CurrentPage() const;
  // AddLogLine for each line, but the rich edit shows the first kShownListLines of them and then one line
  // telling how many more the saved log holds: a plan may list hundreds of thousands of numbers, and the
  // rich edit takes over a second for ten thousand lines, a quarter of a minute and some 80 MB for a
  // hundred thousand (bench/WizardLogBench).
  static constexpr size_t kShownListLines = 10000;
  template <class TLines> void AddLogLines(const TLines& aLines, TLogLineKind aKind, const std::string& aPrefix);
  // The line, as saved, in the kind's list and to the run's observer.
  void KeepLogLine(const std::string& aSaved, TLogLineKind aKind);
  // A line of the rich edit, in the kind's colour and style.
  void ShowLogLine(const std::string& aText, TLogLineKind aKind);
  void LogLine(const std::vector<std::string>& aTexts, TLogLineKind aKind);
  // LogLine of the texts and, last, a message of the program's own (an exception's), whose line breaks the
  // saved logs keep.
  void LogMessageLine(const std::vector<std::string>& aTexts, const std::string& aMessage, TLogLineKind aKind);
  void SelectMapEntry(TMapEntry aMap);
  // Lets the window messages through; tells the observer of a run how far the file has got.
  void PumpMessages();
  void NotifyFileEnded(TListedFileOutcome anOutcome, const std::string& aReason);
  void AddLinkLine(const std::string& aText, const std::string& aPath);
  void ParcelsCheckBoxClick();
  void CSResetButtonClick();
  void ApplyPreference(const std::string& aKey, const std::string& aDefault,
                       const std::function<void(const std::string& aValue)>& anApply);
  TRef<IKorvanPreferences> Preferences() const;
  // The check boxes kept as preferences, with their keys, in the order they are read and written.
  std::vector<std::pair<const char*, QCheckBox*>> CheckBoxPreferences() const;

  TRef<IKorvanApplication> FKorvan;
  TRef<IKorvanMapObjects> FKorvanMapObjects;
  TRef<TImportActivity> FImportActivity;
  TRef<TRunContext> FRunContext;
  TImportRunObserver* FRunObserver = nullptr;
  bool FTerminated = false;
  bool FProcessed = false;
  int FBusy = 0;
  bool FReleaseWhenIdle = false;
  TTextLines FErrors;
  TTextLines FWarnings;
  TTextLines FLog;
  std::vector<std::string> FSavedLogFiles;
  TRef<TRefBooksManager> FRefBooksManager;
  TRef<TTableStructure> FTableStructure;
  TDRect FImportedObjectsBounds;
  std::unique_ptr<TCoordinateSystemCatalog> FCoordinateSystemCatalog;
  bool FCatalogSetUp = false;
  TRef<TCoordinateSystemProvider> FGdalProvider;
  TCoordinateReferenceDef FDatabaseCoordinateReferences;
  TCoordinateReferenceDef FSourceCoordinateReferences;
  std::unique_ptr<TParvekTransformation> FParvekTransformation;
  std::unique_ptr<TCsDataList> FCsDataList;
  std::string FLastFileFolder;
};
