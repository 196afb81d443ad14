#pragma once
// Geometry of agency objects taken from MIF/MID files, or a ZIP archive of them, that lie beside the
// agency file and are named after the object's cadastral number.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TEntitySpatialList;
class TFolderNames;
class TMIFInfo;
class TMIFObject;
class TTalmirImporter;

// Reads every object of a MIF/MID pair into contours of the agency model, each with the object's LABEL as
// its cadastral number.
class TMifMidToEntityImporter {
public:
  TMifMidToEntityImporter();
  ~TMifMidToEntityImporter();
  TMifMidToEntityImporter(const TMifMidToEntityImporter&) = delete;
  TMifMidToEntityImporter& operator=(const TMifMidToEntityImporter&) = delete;

  // The pair "<base>.mif"/"<base>.mid" in aFolder: False when the number is empty or names no file of
  // the folder (see MifMidBaseName) or the MIF file is missing; otherwise its objects are appended and
  // the result is True. A pair that fails to read raises, the objects before the failure appended; so
  // does one whose objects give more than kMifMaxObjectPoints vertices in all, refused before the object
  // that passes it is built. Each file is the one TFolderNames::Find gives (the name in another case where
  // the folder has no file of the exact name), through aNames when given.
  bool TryImportFromMifFile(std::string_view aSearchedCadNumber, TEntitySpatialList& anEntitySpatials,
                            const std::string& aFolder, TFolderNames* aNames = nullptr);
  // The archive "<base>.zip" in aFolder (found as the pair's files are) holding the members
  // "<base>.mif" and "<base>.mid": both are extracted into a private temporary folder made for this
  // call and read as a pair; the folder is removed afterwards, also on failure. False when the archive
  // is missing or lacks either member.
  bool TryImportFromZipFile(std::string_view aSearchedCadNumber, TEntitySpatialList& anEntitySpatials,
                            const std::string& aFolder, TFolderNames* aNames = nullptr);

  // The header of the last pair read.
  const TMIFInfo& MIFInfo() const { return *FMIFInfo; }

  // The base name of the files of a number: every ':' becomes '_'. Empty when the number is empty or
  // the name would not be a plain file name of the folder (it holds '/', '\', "..", or a control
  // character).
  static std::string MifMidBaseName(std::string_view aCadNumber);
  // The column-name converter of the pairs read: "ID" and "SIMID" (any case) get a leading '_'.
  static std::string ConvertColumnName(const std::string& aName);
  // Appends the contours of one MIF object; an arc of more than kMifMaxObjectPoints vertices is refused
  // before it is built.
  static void ConvertObject(const TMIFObject& anObject, TEntitySpatialList& anEntitySpatials);

private:
  void ImportPair(const std::string& aMifFileName, const std::string& aMidFileName,
                  TEntitySpatialList& anEntitySpatials);

  std::unique_ptr<TMIFInfo> FMIFInfo;
};

// The names in the folders geometry files are looked for in, each folder listed once (the importer keeps
// one for the file it imports). A plan looks for the files of every parcel, and nearly always finds none:
// asking the disk twice per parcel was a tenth of the import of a plan of small parcels. The agency's
// files come from systems where names ignore case: a file is found whatever the case of its name.
class TFolderNames {
public:
  TFolderNames();
  ~TFolderNames();
  // False only when the file surely does not exist: its name, made of letters, digits, '_', '-' and '.',
  // matches no entry of its folder even ignoring case (so a folder that ignores case is served as well).
  // Any other name, or a folder that cannot be listed, gives True and leaves the answer to the disk.
  bool MayExist(const std::string& aPath);
  // The file to open for aPath: aPath itself when it is a file, else the file of its folder whose name
  // equals aPath's ignoring case (the first in byte order where several do); empty when there is none.
  std::string Find(const std::string& aPath);

private:
  // Per folded name (as FoldedName gives it) the names of the entries that fold to it.
  using TEntries = std::unique_ptr<std::unordered_map<std::string, std::vector<std::string>>>;
  // The entries of each folder; nil for a folder that could not be listed.
  std::unordered_map<std::string, TEntries> FFolders;
  // The folder asked last, which the next question names again as a rule; the name asked, folded.
  std::string FLastFolder;
  const TEntries* FLastEntries = nullptr;
  std::string FName;

  // The entries of aFolder, listed on its first question.
  const TEntries& Entries(std::string_view aFolder);
};

// The engine's lookup of an object's geometry beside the agency file: the MIF/MID pair, then the ZIP
// archive, whose contours follow the pair's; with anArchiveOnlyWithoutPair the archive only when the pair
// found nothing. A number that cannot name a file of the folder is logged as a warning and finds nothing;
// a pair or archive that fails to read is logged as an error for the object, keeps what it appended
// before the failure, and ends the lookup. True when contours were appended.
bool LookUpMifMidGeometry(TTalmirImporter& anImporter, std::string_view aCadNumber,
                          TEntitySpatialList& anEntitySpatials, const std::string& aFolder,
                          bool anArchiveOnlyWithoutPair = false);
