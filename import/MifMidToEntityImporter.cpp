/*
 * Turns a MIF/MID pair into TEntitySpatial entities, one per graphic object or per collection
 * part, each named by the object's LABEL value; the pair is found either next to the input or
 * inside a ZIP archive of the same base name. LookUpMifMidGeometry is the entry point. It first
 * tests with TFolderNames::MayExist whether a file can be there, then calls TryImportFromMifFile
 * and, when needed, TryImportFromZipFile; both resolve names through TFolderNames::Find and end in
 * ImportPair. ImportPair reads objects one by one, keeps a running vertex total against
 * kMifMaxObjectPoints, and hands each object to ConvertObject. TFolderNames caches one listing per
 * folder, keyed by folded names, and LookUpMifMidGeometry takes its instance from the
 * TTalmirImporter so that listings are reused across calls.
 */
#include "import/MifMidToEntityImporter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "formats/elements/EntitySpatial.h"
#include "import/IUtils.h"
#include "import/MIFMID.h"
#include "import/MifMidClasses.h"
#include "import/TalmirImporter.h"
#include "platform/rtl/TextCase.h"
#include "platform/zip/ZipArchive.h"

namespace {

// One tenth of a turn, 36 degrees: arcs and ellipses are approximated by vertices this far apart
// in parameter angle.
constexpr double kAngleStep = 2 * std::numbers::pi / 10;

bool FileExists(const std::string& aFileName) {
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing and reports false
  // instead. Directories and other non-regular entries also give false.
  return std::filesystem::is_regular_file(aFileName, error);
}

double Radians(double aDegrees) {
  return aDegrees * std::numbers::pi / 180;
}

bool SamePointExactly(const TDPoint& a, const TDPoint& b) {
  return a.X == b.X && a.Y == b.Y;
}

TRef<TEntitySpatial> NewEntity(const std::string& aCadNumber) {
  // FCadNumber carries the label taken from the MID row, which may be empty.
  TRef<TEntitySpatial> entity = MakeRef<TLfrEntitySpatial>();
  entity->FCadNumber = aCadNumber;
  return entity;
}

void Append(TEntitySpatialList& aList, const TRef<TEntitySpatial>& anEntity) {
  aList.Add(anEntity.Get());
}

// One part with the points of a section; a last point that repeats the first exactly is dropped, and the
// part then closes when aCloseRepeated is set. A section without points gives no part.
void AddSectionPart(TContour& aContour, const TDPointList& aSection, bool aCloseRepeated) {
  int32_t count = aSection.Count();
  if (count == 0) return;
  // Example: the section (0,0),(1,0),(1,1),(0,0) becomes three vertices, closed when
  // aCloseRepeated is set. A single-point section is never treated as repeated, since count > 1 is
  // required.
  const bool repeated = count > 1 && SamePointExactly(aSection.GetPoint(0), aSection.GetPoint(count - 1));
  if (repeated) --count;
  TContourPart* part = aContour.Add();
  part->SetCapacity(count);
  for (int32_t i = 0; i < count; ++i)
    part->AddVertex(aSection.GetPoint(i), 0);
  if (repeated && aCloseRepeated) part->SetClosed(true);
}

// All sections of one object go into one entity, one part each. The entity is appended even when
// every section was skipped or empty; regions pass aSkipSinglePoints to drop one-point sections.
void AddSections(TEntitySpatialList& aList, const std::string& aCadNumber,
                 const TMifObjectSectionsData& aData, bool aCloseRepeated, bool aSkipSinglePoints) {
  TRef<TEntitySpatial> entity = NewEntity(aCadNumber);
  for (int32_t i = 0; i < aData.Count(); ++i) {
    const TDPointList& section = *aData.GetSection(i);
    if (aSkipSinglePoints && section.Count() == 1) continue;
    AddSectionPart(*entity, section, aCloseRepeated);
  }
  Append(aList, entity);
}

TDPoint EllipsePoint(const TDPoint& aCenter, double anRx, double anRy, double anAngle) {
  return {aCenter.X + anRx * std::cos(anAngle), aCenter.Y + anRy * std::sin(anAngle)};
}

// The centre is the midpoint of the two corners and the radii are the half extents. They are taken
// from Point1 with fabs, so the corner order does not matter.
void EllipseFrame(const TMifObjectTwoPointData& aData, TDPoint& aCenter, double& anRx, double& anRy) {
  aCenter = {(aData.Point1.X + aData.Point2.X) / 2, (aData.Point1.Y + aData.Point2.Y) / 2};
  anRx = std::fabs(aData.Point1.X - aCenter.X);
  anRy = std::fabs(aData.Point1.Y - aCenter.Y);
}

// The angles an arc runs between, in radians, a2 turned on until it is not below a1, and the steps
// between them. The turns are added at once (one addition for any a2 within a turn below a1), and one
// more where rounding left a2 short.
double ArcSteps(const TMifObjectArcData& aData, double& a1, double& a2) {
  a1 = Radians(aData.Angle1);
  a2 = Radians(aData.Angle2);
  // Example: Angle1 350 and Angle2 10 degrees. a1 - a2 is 340 degrees, under one turn, so ceil
  // gives 1 and a2 becomes 370 degrees; the arc then spans 20 degrees, 0.56 steps.
  if (a2 < a1) a2 += std::ceil((a1 - a2) / (2 * std::numbers::pi)) * (2 * std::numbers::pi);
  if (a2 < a1) a2 += 2 * std::numbers::pi;
  return (a2 - a1) / kAngleStep;
}

// Sums in double, so huge section counts cannot overflow. A null or mismatched data object counts
// 0.
double SectionPoints(const TMifObjectSectionsData* aData) {
  double points = 0;
  for (int32_t i = 0; aData && i < aData->Count(); ++i)
    points += aData->GetSection(i)->Count();
  return points;
}

// At most how many vertices the conversion of an object gives, known before it is built.
double VertexCountOf(const TMIFObject& anObject) {
  const TMifObjectData* data = anObject.Data();
  switch (anObject.ObjectType()) {
  case mitPoint:
    return 1;
  case mitLine:
  case mitText:
    return 2;
  case mitRect:
    return 4;
  case mitRoundRect:
    return 8;
  case mitEllipse:
    // The ellipse loop in ConvertObject adds an angle step while t < 2*pi. Accumulated rounding
    // may leave the tenth sum just below 2*pi, giving 11 vertices rather than 10, so 11 is the
    // bound.
    return 11;
  case mitArc:
    if (const auto* arc = dynamic_cast<const TMifObjectArcData*>(data)) {
      double a1, a2;
      // Start and end points plus at most about steps interior points. For the 350 to 10 degree
      // example the bound is 2.56, and two vertices are built.
      return ArcSteps(*arc, a1, a2) + 2;
    }
    return 0;
  case mitPolyLine:
  case mitRegion:
  case mitMultipoint:
    // A data object of another class gives null here, and SectionPoints then counts 0.
    return SectionPoints(dynamic_cast<const TMifObjectSectionsData*>(data));
  case mitCollection:
    if (const auto* collection = dynamic_cast<const TMifObjectCollectionData*>(data))
      return SectionPoints(collection->RegionData()) + SectionPoints(collection->PolylineData()) +
             SectionPoints(collection->MultipointData());
    return 0;
  case mitNone:
    return 0;
  }
  return 0;
}

std::string LabelOf(const TMIFObject& anObject) {
  // The first semantic whose name before its first '=' is LABEL, ignoring case, wins. Texts
  // without '=' are skipped, and the value is everything after that '=', so "label=a=b" gives
  // "a=b".
  for (const std::string& pair : anObject.Semantics) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && SameText(std::string_view(pair).substr(0, eq), "LABEL"))
      return pair.substr(eq + 1);
  }
  return {};
}

// Throws the same error as an unknown type when the object has no data or data of another class,
// so ConvertObject never reads a mismatched object.
template <class T> const T& DataAs(const TMIFObject& anObject) {
  const auto* data = dynamic_cast<const T*>(anObject.Data());
  if (!data) throw EMifMidError("Ошибка. Неизвестный тип графического объекта MifMid.");
  return *data;
}

} // namespace

TMifMidToEntityImporter::TMifMidToEntityImporter() : FMIFInfo(std::make_unique<TMIFInfo>()) {}

TMifMidToEntityImporter::~TMifMidToEntityImporter() = default;

std::string TMifMidToEntityImporter::MifMidBaseName(std::string_view aCadNumber) {
  // An empty result means the number cannot serve as a file name: it is empty or holds "..", a
  // slash, a backslash or a control character. A colon becomes an underscore, so "77:01:0001"
  // gives "77_01_0001".
  if (aCadNumber.empty() || aCadNumber.find("..") != std::string_view::npos) return {};
  std::string result(aCadNumber);
  for (char& c : result) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
    if (c == ':') c = '_';
  }
  return result;
}

std::string TMifMidToEntityImporter::ConvertColumnName(const std::string& aName) {
  // ID and SIMID, matched ignoring case, get an underscore prefix; every other name is returned
  // unchanged. ImportPair hands this function to the parser for column names.
  if (SameText(aName, "ID")) return "_ID";
  if (SameText(aName, "SIMID")) return "_SIMID";
  return aName;
}

bool TMifMidToEntityImporter::TryImportFromMifFile(std::string_view aSearchedCadNumber,
                                                   TEntitySpatialList& anEntitySpatials,
                                                   const std::string& aFolder, TFolderNames* aNames) {
  const std::string base = MifMidBaseName(aSearchedCadNumber);
  if (base.empty()) return false;
  TFolderNames ownNames;
  // Without a shared TFolderNames a local one is used, so its listings are dropped after this
  // call.
  TFolderNames& names = aNames ? *aNames : ownNames;
  // Find returns the path as given when it exists. Otherwise it returns an existing file whose
  // name differs only in case, or empty when there is none.
  const std::string mif = names.Find(JoinPath({aFolder, Format("%s.%s", {base, "mif"})}));
  if (mif.empty()) return false;
  // Without a MID file the parser is given the name it would have.
  const std::string midName = JoinPath({aFolder, Format("%s.%s", {base, "mid"})});
  const std::string mid = names.Find(midName);
  ImportPair(mif, mid.empty() ? midName : mid, anEntitySpatials);
  return true;
}

bool TMifMidToEntityImporter::TryImportFromZipFile(std::string_view aSearchedCadNumber,
                                                   TEntitySpatialList& anEntitySpatials,
                                                   const std::string& aFolder, TFolderNames* aNames) {
  const std::string base = MifMidBaseName(aSearchedCadNumber);
  if (base.empty()) return false;
  TFolderNames ownNames;
  const std::string zipName =
      (aNames ? *aNames : ownNames).Find(JoinPath({aFolder, Format("%s.%s", {base, "zip"})}));
  if (zipName.empty()) return false;
  const std::string mifFile = Format("%s.%s", {base, "mif"});
  const std::string midFile = Format("%s.%s", {base, "mid"});
  // The extracted files go into this temporary folder, which lives until the end of the function,
  // past ImportPair below.
  TPrivateTempFolder folder;
  const std::string mif = JoinPath({folder.Path(), mifFile});
  const std::string mid = JoinPath({folder.Path(), midFile});
  {
    // Archives made where names ignore case may hold the pair under other cases.
    TZipArchive archive(zipName);
    const std::string mifMember = archive.MemberName(mifFile);
    const std::string midMember = archive.MemberName(midFile);
    // Unlike the plain-file case, an archive must hold both members; otherwise false is returned
    // before anything is extracted.
    if (mifMember.empty() || midMember.empty()) return false;
    archive.ExtractTo(mifMember, mif);
    archive.ExtractTo(midMember, mid);
  }
  // The archive object was destroyed at the end of the block, so parsing reads only the extracted
  // copies.
  ImportPair(mif, mid, anEntitySpatials);
  return true;
}

void TMifMidToEntityImporter::ImportPair(const std::string& aMifFileName, const std::string& aMidFileName,
                                         TEntitySpatialList& anEntitySpatials) {
  // A failure ends the reading; the objects converted before it stay appended.
  FMIFInfo->Clear();
  TMIFMIDParser parser(aMifFileName, aMidFileName, FMIFInfo.get(), &ConvertColumnName, 0, INT_MAX);
  // The pair is the geometry of one object: its vertices in all are held to the limit, each object's
  // counted before it is built.
  double vertices = 0;
  for (;;) {
    // A fresh object each round, so nothing from the previous object carries over.
    TMIFObject object;
    if (!parser.LoadObject(object)) break;
    vertices += VertexCountOf(object);
    if (!(vertices <= kMifMaxObjectPoints)) RaiseMifObjectTooLarge(false);
    ConvertObject(object, anEntitySpatials);
  }
}

void TMifMidToEntityImporter::ConvertObject(const TMIFObject& anObject,
                                            TEntitySpatialList& anEntitySpatials) {
  const std::string number = LabelOf(anObject);
  switch (anObject.ObjectType()) {
  case mitNone:
    throw EMifMidError("Ошибка. Неизвестный тип графического объекта MifMid.");
  case mitPoint: {
    TRef<TEntitySpatial> entity = NewEntity(number);
    // DataAs throws before anything is built when the data does not match the type.
    entity->Add()->AddVertex(DataAs<TMifObjectPointData>(anObject).Point, 0);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitLine: {
    const auto& data = DataAs<TMifObjectLineData>(anObject);
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    part->AddVertex(data.Point1, 0);
    part->AddVertex(data.Point2, 0);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitPolyLine:
    AddSections(anEntitySpatials, number, DataAs<TMifObjectPolylineData>(anObject), true, false);
    return;
  case mitArc: {
    const auto& data = DataAs<TMifObjectArcData>(anObject);
    TDPoint center;
    double rx, ry;
    EllipseFrame(data, center, rx, ry);
    double a1, a2;
    const double steps = ArcSteps(data, a1, a2);
    // Raised before any vertex is added; the negated form also catches NaN steps from non-finite
    // angles.
    if (!(steps < kMifMaxObjectPoints)) RaiseMifObjectTooLarge(false);
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    // The arc starts exactly at a1 and, after the interior steps, ends exactly at a2, so both ends
    // are present even when the span is under one step.
    part->AddVertex(EllipsePoint(center, rx, ry, a1), 0);
    // Bounded by the steps also where the angles are so large that adding a step leaves them as they are;
    // the point limit holds whatever the steps say.
    double t = a1 + kAngleStep;
    for (int64_t i = 0; t < a2 && i <= static_cast<int64_t>(steps); ++i, t += kAngleStep) {
      // Guards the part itself, apart from the estimate in VertexCountOf.
      if (part->VertexCount() >= kMifMaxObjectPoints) RaiseMifObjectTooLarge(false);
      part->AddVertex(EllipsePoint(center, rx, ry, t), 0);
    }
    part->AddVertex(EllipsePoint(center, rx, ry, a2), 0);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitRect: {
    const auto& data = DataAs<TMifObjectRectData>(anObject);
    const double x1 = data.Point1.X, y1 = data.Point1.Y, x2 = data.Point2.X, y2 = data.Point2.Y;
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    // Corners go (x1,y1), (x1,y2), (x2,y2), (x2,y1) and the part is closed; a different corner
    // order in the data only flips the direction.
    part->AddVertex(x1, y1, 0);
    part->AddVertex(x1, y2, 0);
    part->AddVertex(x2, y2, 0);
    part->AddVertex(x2, y1, 0);
    part->SetClosed(true);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitRoundRect: {
    const auto& data = DataAs<TMifObjectRoundRectData>(anObject);
    // Corners are normalised so that x1,y1 is the lower left. Example: (0,0) to (10,4) with Degree
    // 6 gives s = min(6, 4)/2 = 2 and d = 2 - 2/sqrt2, about 0.59.
    const double x1 = std::fmin(data.Point1.X, data.Point2.X), x2 = std::fmax(data.Point1.X, data.Point2.X);
    const double y1 = std::fmin(data.Point1.Y, data.Point2.Y), y2 = std::fmax(data.Point1.Y, data.Point2.Y);
    const double s = std::fmin(data.Degree, std::fmin(x2 - x1, y2 - y1)) / 2;
    // (x1+d, y1+d) is the midpoint of the lower-left quarter circle of radius s centred at (x1+s,
    // y1+s).
    const double d = s - s / std::numbers::sqrt2;
    double convexity = 0;
    const bool arc = ArcConvexityBy3Points({x1, y1 + s}, {x1 + d, y1 + d}, {x1 + s, y1}, convexity);
    // The same value c goes on the four vertices that end a corner. It is 0.5 when the three
    // points give no arc or a positive convexity, and -0.5 otherwise.
    const double c = !arc || convexity > 0 ? 0.5 : -0.5;
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    part->AddVertex(x1, y1 + s, 0);
    part->AddVertex(x1 + s, y1, c);
    part->AddVertex(x2 - s, y1, 0);
    part->AddVertex(x2, y1 + s, c);
    part->AddVertex(x2, y2 - s, 0);
    part->AddVertex(x2 - s, y2, c);
    part->AddVertex(x1 + s, y2, 0);
    part->AddVertex(x1, y2 - s, c);
    part->SetClosed(true);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitEllipse: {
    const auto& data = DataAs<TMifObjectEllipseData>(anObject);
    TDPoint center;
    double rx, ry;
    EllipseFrame(data, center, rx, ry);
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    // Starts at angle 0, the point (centre.X + rx, centre.Y), and runs counterclockwise;
    // VertexCountOf explains the bound of 11 vertices.
    for (double t = 0; t < 2 * std::numbers::pi; t += kAngleStep)
      part->AddVertex(EllipsePoint(center, rx, ry, t), 0);
    part->SetClosed(true);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitRegion:
    // Regions drop single-point sections and close sections whose last point repeats the first.
    AddSections(anEntitySpatials, number, DataAs<TMifObjectRegionData>(anObject), true, true);
    return;
  case mitText: {
    const auto& data = DataAs<TMifObjectTextData>(anObject);
    // Rotation is about (x1, y2). Example: with no angle, Point1 (0,0) and Point2 (5,2), the
    // vertices are toMap(0,-2) = (0,0) and toMap(5,-2) = (5,0), the edge through Point1.
    const double a = data.AngleAssigned ? Radians(data.Angle) : 0;
    const double x1 = data.Point1.X, y1 = data.Point1.Y, x2 = data.Point2.X, y2 = data.Point2.Y;
    const auto toMap = [&](double u, double v) {
      return TDPoint{x1 + u * std::cos(a) - v * std::sin(a), y2 + u * std::sin(a) + v * std::cos(a)};
    };
    TRef<TEntitySpatial> entity = NewEntity(number);
    TContourPart* part = entity->Add();
    part->AddVertex(toMap(0, y1 - y2), 0);
    part->AddVertex(toMap(x2 - x1, y1 - y2), 0);
    Append(anEntitySpatials, entity);
    return;
  }
  case mitCollection: {
    const auto& data = DataAs<TMifObjectCollectionData>(anObject);
    // Each non-empty part becomes its own entity with the same number, in the order region,
    // polyline, multipoint. Parts without sections add nothing, whereas a standalone polyline with
    // no sections still appends an empty entity.
    if (data.RegionData() && data.RegionData()->Count() > 0)
      AddSections(anEntitySpatials, number, *data.RegionData(), true, true);
    if (data.PolylineData() && data.PolylineData()->Count() > 0)
      AddSections(anEntitySpatials, number, *data.PolylineData(), true, false);
    if (data.MultipointData() && data.MultipointData()->Count() > 0)
      AddSections(anEntitySpatials, number, *data.MultipointData(), false, false);
    return;
  }
  case mitMultipoint:
    AddSections(anEntitySpatials, number, DataAs<TMifObjectMultipointData>(anObject), false, false);
    return;
  }
  // Reached only for type values outside the enumerators handled above.
  throw EMifMidError("Ошибка. Неизвестный тип графического объекта MifMid.");
}

namespace {

// A name with ASCII letters in lower case, and the letters outside ASCII that fold to an ASCII letter
// (KELVIN SIGN, LONG S, CAPITAL I WITH DOT) as that letter: a folder that ignores case may match them.
std::string FoldedName(const std::string& aName) {
  static constexpr std::pair<std::string_view, char> kFolded[] = {
      {"\xE2\x84\xAA", 'k'}, {"\xC5\xBF", 's'}, {"\xC4\xB0", 'i'}};
  std::string result;
  result.reserve(aName.size());
  // At each position the multi-byte sequences are tried first. Any other byte is copied with only
  // A to Z lowered, so "ABC.MIF" gives "abc.mif" and other bytes outside ASCII stay as they are.
  for (size_t i = 0; i < aName.size();) {
    bool folded = false;
    for (const auto& [bytes, letter] : kFolded)
      if (aName.compare(i, bytes.size(), bytes) == 0) {
        result += letter;
        i += bytes.size();
        folded = true;
        break;
      }
    if (folded) continue;
    const char c = aName[i++];
    result += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return result;
}

} // namespace

TFolderNames::TFolderNames() = default;

TFolderNames::~TFolderNames() = default;

const TFolderNames::TEntries& TFolderNames::Entries(std::string_view aFolder) {
  // The last folder asked for is answered from FLastFolder and FLastEntries without a map lookup,
  // and a folder seen before is taken from FFolders without listing it again.
  if (!FLastEntries || FLastFolder != aFolder) {
    auto it = FFolders.find(std::string(aFolder));
    if (it == FFolders.end()) {
      TEntries entries;
      std::error_code error;
      std::filesystem::directory_iterator entry(aFolder, error), end;
      // A folder that cannot be opened, or whose listing fails part way, is cached with null
      // entries. Later calls therefore neither retry it nor treat names in it as absent.
      if (!error) {
        entries = std::make_unique<TEntries::element_type>();
        for (; entry != end; entry.increment(error)) {
          // Names are grouped by their folded form, so one key can hold several spellings, such as
          // "A.mif" and "a.mif".
          std::string name = entry->path().filename().string();
          (*entries)[FoldedName(name)].push_back(std::move(name));
        }
        // A listing cut short says nothing of the names it did not reach.
        if (error) entries.reset();
      }
      it = FFolders.emplace(std::string(aFolder), std::move(entries)).first;
    }
    FLastFolder.assign(aFolder);
    FLastEntries = &it->second;
  }
  return *FLastEntries;
}

namespace {

// The folder of a path and the name in it.
std::pair<std::string_view, std::string_view> FolderAndName(std::string_view aPath) {
  const size_t slash = aPath.rfind('/');
  // Only '/' separates: "d/x.mif" gives ("d", "x.mif"), "x.mif" gives (".", "x.mif") and "/x.mif"
  // gives ("/", "x.mif").
  const std::string_view folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : aPath.substr(0, slash);
  return {folder, aPath.substr(slash == std::string_view::npos ? 0 : slash + 1)};
}

// The characters of the names whose folding FoldedName and a folder that ignores case agree on.
bool IsPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

} // namespace

// Answers false only when it is sure. It returns true for an empty name, a name with any non-plain
// character, or a folder without a usable listing; otherwise it looks up the folded name, using
// FName as a reused buffer.
bool TFolderNames::MayExist(const std::string& aPath) {
  const auto [folder, name] = FolderAndName(aPath);
  FName.assign(name);
  if (FName.empty()) return true;
  // FoldedName of a plain name, in place.
  for (char& c : FName) {
    if (!IsPlainChar(c)) return true;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  const TEntries& entries = Entries(folder);
  return !entries || entries->contains(FName);
}

std::string TFolderNames::Find(const std::string& aPath) {
  // An exact path that exists as a regular file is returned without any listing.
  if (FileExists(aPath)) return aPath;
  // Not a structured binding: the fuzz build's clang lets no lambda take one.
  const std::pair<std::string_view, std::string_view> parts = FolderAndName(aPath);
  const std::string_view folder = parts.first, name = parts.second;
  if (name.empty()) return {};
  const TEntries& entries = Entries(folder);
  if (!entries) return {};
  // The path of an entry: aPath with the entry's name in place of its own.
  const std::string_view prefix = std::string_view(aPath).substr(0, aPath.size() - name.size());
  const auto pathOf = [&](const std::string& anEntry) { return std::string(prefix) + anEntry; };
  const std::string* found = nullptr;
  const auto consider = [&](const std::vector<std::string>& aNames) {
    for (const std::string& entry : aNames)
      if ((!found || entry < *found) && SameText(entry, name) && FileExists(pathOf(entry))) found = &entry;
  };
  // A plain name has one folded key and is looked up directly. Other names may fold differently
  // from FoldedName, so every entry is compared with SameText.
  if (std::all_of(name.begin(), name.end(), IsPlainChar)) {
    const auto it = entries->find(FoldedName(std::string(name)));
    if (it != entries->end()) consider(it->second);
  } else {
    for (const auto& [folded, names] : *entries) consider(names);
  }
  return found ? pathOf(*found) : std::string();
}

bool LookUpMifMidGeometry(TTalmirImporter& anImporter, std::string_view aCadNumber,
                          TEntitySpatialList& anEntitySpatials, const std::string& aFolder,
                          bool anArchiveOnlyWithoutPair) {
  // An empty number returns quietly, while an unusable one adds a warning.
  if (aCadNumber.empty()) return false;
  const std::string base = TMifMidToEntityImporter::MifMidBaseName(aCadNumber);
  if (base.empty()) {
    anImporter.AddWarning(Format("Кадастровый номер \"%s\" не может быть именем файла MIF/MID или ZIP: "
                                 "геометрия объекта в этих файлах не искалась",
                                 {aCadNumber}));
    return false;
  }
  TFolderNames& names = anImporter.GeometryFolderNames();
  // The base holds no delimiter: the extension goes after the joined path as after the name.
  std::string path = JoinPath({aFolder, base});
  const size_t stem = path.size();
  path += ".mif";
  // The .zip is only probed when no .mif may exist; when neither may exist nothing is opened.
  if (!names.MayExist(path)) {
    path.resize(stem);
    path += ".zip";
    if (!names.MayExist(path)) return false;
  }
  const int32_t before = anEntitySpatials.Count();
  TMifMidToEntityImporter importer;
  try {
    const bool pair = importer.TryImportFromMifFile(aCadNumber, anEntitySpatials, aFolder, &names);
    // The archive is also tried after a pair was imported, unless anArchiveOnlyWithoutPair is set;
    // both sources can then add entities.
    if (!pair || !anArchiveOnlyWithoutPair)
      importer.TryImportFromZipFile(aCadNumber, anEntitySpatials, aFolder, &names);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    anImporter.AddError(Format("Объект \"%s\": не удалось прочитать геометрию из файлов MIF/MID: %s",
                               {aCadNumber, e.what()}));
  }
  // True only when this call added at least one entity, from either source.
  return anEntitySpatials.Count() > before;
}
