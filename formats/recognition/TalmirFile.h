#pragma once
// An agency file: recognition of its kind and schema version, its header, and the loading entry point
// that the document class of each kind fills in.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/RefObjects.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "platform/xml/XmlSeqParser.h"

class TStream;
class TTalmirFile;
class TParcel;
class TOffspringParcel;
struct TCadastralBlockClass;
struct TEntitySpatialClass;

// Kind of an agency file. tmftKp is reserved and tmftKvoks has a model but no recognition.
enum TTalmirFileType : uint8_t {
  tmftNone, // not yet recognised
  tmftUnknown,
  tmftKpt,
  tmftKvzu,
  tmftKpzu,
  tmftKp,
  tmftSchemaParcels,
  tmftEKpt,
  tmftEvonzu,
  tmftEvonz,
  tmftEvons,
  tmftEvohzu,
  tmftEvohz,
  tmftEvohs,
  tmftKvoks,
  tmftLfr,
};

// Schema versions as the files give them; inline arrays, so that they serve as template arguments too.
namespace TalmirVersions {
inline constexpr char k10[] = "10";
inline constexpr char k09[] = "09";
inline constexpr char k08[] = "08";
inline constexpr char k07[] = "07";
inline constexpr char k06[] = "06";
inline constexpr char k05[] = "05";
inline constexpr char k05_1[] = "05.1";
inline constexpr char k05_2[] = "05.2";
inline constexpr char k03[] = "03";
inline constexpr char k01[] = "01";
// Before recognition and when nothing matched.
inline constexpr char kNoVersion[] = "-1";
} // namespace TalmirVersions

// The import routine that takes the documents of a kind; the import engine keeps one routine per value.
enum TTalmirImportRoutine : uint8_t {
  tirNone, // nothing is imported
  tirKpt,
  tirEKpt,
  tirKvzu,
  tirKpzu,
  tirSchemaParcels,
  tirAboutPropertyLand,
  tirAboutPropertyBuild,
  tirAboutPropertyConstruction,
  tirBaseParamsLand,
  tirBaseParamsBuild,
  tirBaseParamsConstruction,
  tirListForRating,
};

// What the files of one (kind, schema version) pair are read and imported with; a nil factory or class
// means the pair has no such reader.
struct TTalmirFileKind {
  TTalmirFileType FKind;
  const char* FVersion; // nil: every version of the kind that has no row of its own
  TRef<TTalmirFileInfoData> (*FCreateInfoData)();
  TRef<TTalmirFile> (*FCreateDocument)(std::string aFilename);
  const TCadastralBlockClass* FCadastralBlocks;
  TRef<TParcel> (*FCreateParcel)();
  TRef<TOffspringParcel> (*FCreateOffspringParcel)();
  const TEntitySpatialClass* FEntitySpatials;
  TTalmirImportRoutine FImportRoutine;
};

// Every row, the rows of a kind together.
std::span<const TTalmirFileKind> TalmirFileKinds();
// The row of the pair, the version compared exactly; for a version without a row of its own the kind's
// row for other versions. Nil for the kinds that have no rows (tmftNone, tmftUnknown, tmftKp).
const TTalmirFileKind* FindTalmirFileKind(TTalmirFileType aKind, std::string_view aVersion);
// A new, unread document of the pair's class for the file; nil when the kind has none.
TRef<TTalmirFile> CreateTalmirDocument(TTalmirFileType aKind, std::string_view aVersion, std::string aFilename);

// Short caption of a kind for lists; empty for tmftNone and tmftKp.
std::string FileTypeCaption(TTalmirFileType aType);

// The kinds the import reads, for the user: their captions in the order of TalmirFileKinds, a kind of
// several schema versions with its first and last ("КПТ (05–10), КВЗУ (05–07), ... и ПОН (05–05.2)").
std::string ImportedKindsText();

// The name of the document element of a file recognition gives no kind, when the name is one of the
// agency's for a kind the import does not read: it begins as a name recognition takes does, up to the
// last word ("extract_about_property_" ...), or it is one of the older schema's capital-construction
// extracts ("KVOKS", "KPOKS"). Empty otherwise, and for a file that does not open.
std::string UnreadAgencyKindName(const std::string& aFileName);

// The encoding the XML declaration at a file's start names (`<?xml ... encoding="X-UNKNOWN"?>`) when the
// XML reader does not support it; empty otherwise, and for a file that does not open.
std::string UnsupportedDeclaredEncoding(const std::string& aFileName);

// Scheme and host of the agency portal; the portal hrefs of the stylesheet instructions begin with it.
inline constexpr std::string_view kTalmirPortalAddress = "https://portal.talmir.ru";

// One agency file: its kind, schema version and header, recognised without building a tree of the
// file; the document class of each kind loads the content through LoadData.
class TTalmirFile : public TRefObject {
public:
  TTalmirFileType FFileType = tmftNone;
  std::string FFileVersion = TalmirVersions::kNoVersion; // until recognised and when nothing matched
  std::string FFilename;
  TRef<TTalmirFileInfoData> FInfoData; // nil when the (kind, version) pair has no header reader

  TTalmirFile();
  explicit TTalmirFile(std::string aFilename);

  // Recognises kind and version and reads the header, again on every call. A file that cannot be
  // opened raises. A file that is not well-formed is recognised as far as it could be read (often
  // tmftUnknown) and keeps the first XML error in ParseError, so that a broken file can be told from
  // one of an unknown kind.
  void ScanFileInfo();
  // The same on a stream, read from position 0; the stream must outlive the call.
  void ScanFileInfo(TStream& aStream);
  // Recognises when the kind is still tmftNone, then loads the content from the start of the file
  // (LoadData); XML errors raise here, and a value that does not read raises in the words a user reads
  // (DescribeValueError). A plain TTalmirFile has no content to load.
  virtual void Scan();
  virtual void Scan(TStream& aStream);

  // Recognition alone: sets FFileType and FFileVersion and keeps the first XML error met.
  void DetectFileType();
  // The header of the kind and version recognised last, read again from the file's start; with
  // DetectFileType before it, what ScanFileInfo does.
  void ReadInfoData();
  void DetectStreamFileType(TStream& aStream);

  // The first XML error of the last recognition (Occurred false when none was met).
  const TXMLParseError& ParseError() const { return FParseError; }
  // True when an XML error kept recognition from finding the kind: the file is broken (ParseError says
  // where and why), which a well-formed file of no known kind is not.
  bool IsBroken() const { return FFileType == tmftUnknown && FParseError.Occurred; }

protected:
  ~TTalmirFile() override;

  // Reads the content; the parser stands at the start of the document.
  virtual void LoadData() {}
  // Starts the parser anew on the file or stream (position 0), reading on after the document element.
  void EnsureXmlSeqParser(const std::string& aFileName);
  void EnsureXmlSeqParser(TStream& aStream);
  // Kind and version from the data of an xml-stylesheet instruction; tmftUnknown and "-1" when no
  // known text matches.
  void MatchStylesheet(const TXMLNode* aNode);
  // Creates the header reader of the (kind, version) pair and lets it read from the parser as it
  // stands; no header for pairs without a reader.
  void CreateInfoData();

  TXMLSeqParser FXmlSeqParser;

private:
  void Detect(TStream* aStream);
  // LoadData with the model's objects in blocks of their own.
  void LoadContent();
  void Restart();
  void KeepParseError();
  TXMLNodeRef FindChildHeader(std::string_view aName);
  TXMLNodeRef ProbeSchemaParcels();
  TXMLNodeRef ProbeListForRating();
  bool HasRootPath(std::string_view aName);

  TStream* FSource = nullptr; // stream of the current recognition; nil: the file
  TXMLParseError FParseError;
};
