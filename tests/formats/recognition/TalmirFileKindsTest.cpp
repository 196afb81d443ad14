/*
 * Checks the table of file kinds that ties each kind and version to its header class, document
 * class, element classes and import routine. For each case the text is recognised from a stream,
 * and its row is looked up and every factory in it compared by the dynamic type name of what it
 * creates. Then the document the pair creates is given that kind and version and must load the
 * text or refuse the version. A second test walks the table itself: every versioned row needs a
 * case, every kind exactly one catch-all row, and all rows of a kind one document class and
 * routine.
 */
#include "formats/recognition/TalmirFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <typeinfo>

#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KVOKSFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/Parcel.h"
#include "formats/evbase/EVBaseFile.h"
#include "formats/recognition/EKptFileInfoData.h"
#include "formats/recognition/KPTFileInfoData.h"
#include "formats/recognition/KVOKSFileInfoData.h"
#include "formats/recognition/KpzuFileInfoData.h"
#include "formats/recognition/KvzuFileInfoData.h"
#include "formats/recognition/ListForRatingFileInfo.h"
#include "formats/recognition/SchemaParcelsFileInfoData.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace EVBaseFile;
using KVOKSFile::TKVOKSFile;

// One row of the kinds table as recognition and loading see it. Source is a fixture under
// tests/data/formats or, when it starts with '<', the document itself.
struct TKindCase {
  const char* Source;
  // The kind that recognition must give and that selects the row and the document.
  TTalmirFileType Kind;
  // Also the version passed to the row lookup and the document factory; "" for a list without a
  // Version attribute.
  const char* Version;          // as recognised
  // Only cases with OwnRow set count as covering a versioned row in the coverage test.
  bool OwnRow;                  // false: the kind's row for other versions answers
  // Compared by name both with the header that recognition leaves and with what the row's
  // FCreateInfoData makes.
  const std::type_info* Header; // nil: no header
  const std::type_info* Document;
  bool Loads; // false: Scan raises ENotSupportedException
  // Compared by address with the row's FCadastralBlocks.
  const TCadastralBlockClass* Blocks;
  // The dynamic type of what FCreateParcel makes; nil where the row has no such factory. Offspring
  // below works the same way with FCreateOffspringParcel.
  const std::type_info* Parcel;
  const std::type_info* Offspring;
  const TEntitySpatialClass* Spatials;
  // Compared as int; tirNone is expected for the kind that recognition never gives.
  TTalmirImportRoutine Routine;
};

// Plan rows 05 to 07 refuse loading and have no block, parcel or spatial classes. Kvzu05 has no
// parcel factory but shares the offspring and spatial classes of 06. List versions 05, 05.1 and
// 05.2 each have a row but share one header class.
const TKindCase kCases[] = {
    {"plans/Kpt10.xml", tmftKpt, "10", true, &typeid(TKPTFile10InfoData), &typeid(TKptFile), true,
     &kCadastralBlocks10, &typeid(TKptParcel10), &typeid(TKptParcel10), &kKptEntitySpatials10, tirKpt},
    {"plans/Kpt09.xml", tmftKpt, "09", true, &typeid(TKPTFile9InfoData), &typeid(TKptFile), true,
     &kCadastralBlocks09, &typeid(TKptParcel09), &typeid(TKptParcel09), &kKptEntitySpatials09, tirKpt},
    {"plans/Kpt08.xml", tmftKpt, "08", true, &typeid(TKPTFile8InfoData), &typeid(TKptFile), true,
     &kCadastralBlocks08, &typeid(TKptParcel08), &typeid(TKptParcel08), &kKptEntitySpatials08, tirKpt},
    {"Kpt07.xml", tmftKpt, "07", true, &typeid(TKPTFile7InfoData), &typeid(TKptFile), false, nullptr, nullptr,
     nullptr, nullptr, tirKpt},
    {"Kpt06.xml", tmftKpt, "06", true, &typeid(TKPTFile6InfoData), &typeid(TKptFile), false, nullptr, nullptr,
     nullptr, nullptr, tirKpt},
    {"Kpt05.xml", tmftKpt, "05", true, &typeid(TKPTFile5InfoData), &typeid(TKptFile), false, nullptr, nullptr,
     nullptr, nullptr, tirKpt},
    {"landplots/Kvzu07.xml", tmftKvzu, "07", true, &typeid(TKvzuFile7InfoData), &typeid(TKvzuFile), true,
     nullptr, &typeid(TKvzuParcel07), &typeid(TKvzuOffspringParcel06), &kKvzuEntitySpatials06, tirKvzu},
    {"landplots/Kvzu06.xml", tmftKvzu, "06", true, &typeid(TKvzuFile6InfoData), &typeid(TKvzuFile), true,
     nullptr, &typeid(TKvzuParcel06), &typeid(TKvzuOffspringParcel06), &kKvzuEntitySpatials06, tirKvzu},
    {"Kvzu05.xml", tmftKvzu, "05", true, &typeid(TKvzuFile5InfoData), &typeid(TKvzuFile), false, nullptr,
     nullptr, &typeid(TKvzuOffspringParcel06), &kKvzuEntitySpatials06, tirKvzu},
    {"landplots/Kpzu06.xml", tmftKpzu, "06", true, &typeid(TKpzuFile6InfoData), &typeid(TKpzuFile), true,
     nullptr, nullptr, nullptr, &kKpzuEntitySpatials06, tirKpzu},
    {"landplots/SchemaParcels01.xml", tmftSchemaParcels, "01", true, &typeid(TSchemaParcelsFile01InfoData),
     &typeid(TSchemaParcelsFile), true, nullptr, &typeid(TSchemaParcelsParcel01), nullptr,
     &kSchemaParcelsEntitySpatials01, tirSchemaParcels},
    {"plans/EKpt01.xml", tmftEKpt, "01", true, &typeid(TEKptFile01InfoData), &typeid(TEKptFile), true,
     &kCadastralBlocks01, &typeid(TEKptParcel01), nullptr, &kEKptEntitySpatials01, tirEKpt},
    {"Evonzu01.xml", tmftEvonzu, "01", true, &typeid(TEvonzuFile01InfoData),
     &typeid(TExtractAboutPropertyLandFile), true, nullptr, nullptr, nullptr, nullptr, tirAboutPropertyLand},
    {"Evonz01.xml", tmftEvonz, "01", true, &typeid(TEvonzFile01InfoData),
     &typeid(TExtractAboutPropertyBuildFile), true, nullptr, nullptr, nullptr, nullptr,
     tirAboutPropertyBuild},
    {"Evons01.xml", tmftEvons, "01", true, &typeid(TEvonsFile01InfoData),
     &typeid(TExtractAboutPropertyConstructionFile), true, nullptr, nullptr, nullptr, nullptr,
     tirAboutPropertyConstruction},
    {"Evohzu01.xml", tmftEvohzu, "01", true, &typeid(TEvohzuFile01InfoData),
     &typeid(TExtractBaseParamsLandFile), true, nullptr, nullptr, nullptr, nullptr, tirBaseParamsLand},
    {"Evohz01.xml", tmftEvohz, "01", true, &typeid(TEvohzFile01InfoData),
     &typeid(TExtractBaseParamsBuildFile), true, nullptr, nullptr, nullptr, nullptr, tirBaseParamsBuild},
    {"Evohs01.xml", tmftEvohs, "01", true, &typeid(TEvohsFile01InfoData),
     &typeid(TExtractBaseParamsConstructionFile), true, nullptr, nullptr, nullptr, nullptr,
     tirBaseParamsConstruction},
    // Recognition never gives this kind: its row serves a caller that sets kind and version.
    {"Kvoks03.xml", tmftKvoks, "03", true, &typeid(TKVOKSFile3InfoData), &typeid(TKVOKSFile), true, nullptr,
     nullptr, nullptr, nullptr, tirNone},
    {"<ListForRating Version=\"05\"><Objects/></ListForRating>", tmftLfr, "05", true,
     &typeid(TListForRatingFile05InfoData), &typeid(TListForRatingFile), true, nullptr, &typeid(TParcelLfr05),
     nullptr, nullptr, tirListForRating},
    {"lfr/Lfr051.xml", tmftLfr, "05.1", true, &typeid(TListForRatingFile05InfoData),
     &typeid(TListForRatingFile), true, nullptr, &typeid(TParcelLfr05), nullptr, nullptr, tirListForRating},
    {"<ListForRating Version=\"05.2\"><Objects/></ListForRating>", tmftLfr, "05.2", true,
     &typeid(TListForRatingFile05InfoData), &typeid(TListForRatingFile), true, nullptr, &typeid(TParcelLfr05),
     nullptr, nullptr, tirListForRating},

    // Versions without a row of their own: no header, the kind's document and routine, as before.
    {"<SchemaParcels><eDocument Version=\"02\"/></SchemaParcels>", tmftSchemaParcels, "02", false, nullptr,
     &typeid(TSchemaParcelsFile), false, nullptr, nullptr, nullptr, &kSchemaParcelsEntitySpatials01,
     tirSchemaParcels},
    {"<ListForRating Version=\"06\"><Objects/></ListForRating>", tmftLfr, "06", false, nullptr,
     &typeid(TListForRatingFile), true, nullptr, nullptr, nullptr, nullptr, tirListForRating},
    {"<ListForRating><Objects/></ListForRating>", tmftLfr, "", false, nullptr, &typeid(TListForRatingFile),
     true, nullptr, nullptr, nullptr, nullptr, tirListForRating},
};

// Text that starts with '<' is the document itself; anything else is read as bytes from the
// fixture folder. An empty read, as for a missing fixture, fails the case but still returns "", so
// the loop goes on to the next case.
std::string SourceText(const char* aSource) {
  if (aSource[0] == '<') return aSource;
  std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/formats/" + aSource, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << aSource;
  return text.str();
}

// Each call builds a new stream over the text's bytes, so recognition and loading each read from
// their own stream.
TMemoryStream TextStream(const std::string& aText) {
  return TMemoryStream(std::vector<uint8_t>(aText.begin(), aText.end()));
}

// Gives nil for an empty reference, so an absent object compares as "<nil>" through Name.
template <class T> const std::type_info* TypeOf(const TRef<T>& anObject) {
  return anObject ? &typeid(*anObject) : nullptr;
}

// Types are compared by their implementation-defined names rather than by address, and a failure
// prints the names it compared.
std::string Name(const std::type_info* aType) {
  return aType ? aType->name() : "<nil>";
}

TEST(TalmirFileKindsTest, EveryRowRecognisesCreatesItsClassesAndNamesItsRoutine) {
  for (const TKindCase& c : kCases) {
    SCOPED_TRACE(FileTypeCaption(c.Kind) + " " + c.Version);
    const std::string text = SourceText(c.Source);
    // Recognition never gives Kvoks, so for that kind only the row and the document are checked.
    if (c.Kind != tmftKvoks) {
      TRef<TTalmirFile> probe = MakeRef<TTalmirFile>();
      TMemoryStream stream = TextStream(text);
      probe->ScanFileInfo(stream);
      EXPECT_EQ(probe->FFileType, c.Kind);
      EXPECT_EQ(probe->FFileVersion, c.Version);
      EXPECT_EQ(Name(TypeOf(probe->FInfoData)), Name(c.Header));
    }

    // A version without a row of its own falls back to the kind's row whose FVersion is null.
    const TTalmirFileKind* row = FindTalmirFileKind(c.Kind, c.Version);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FKind, c.Kind);
    // "<other>" stands for that catch-all row, both on the row side and in the expectation.
    EXPECT_EQ(row->FVersion ? std::string(row->FVersion) : "<other>", c.OwnRow ? c.Version : "<other>");
    // The factories are called only to learn the dynamic type of what they make; nil factories
    // count as "<nil>".
    EXPECT_EQ(Name(row->FCreateInfoData ? TypeOf(row->FCreateInfoData()) : nullptr), Name(c.Header));
    EXPECT_EQ(row->FCadastralBlocks, c.Blocks);
    EXPECT_EQ(Name(row->FCreateParcel ? TypeOf(row->FCreateParcel()) : nullptr), Name(c.Parcel));
    EXPECT_EQ(Name(row->FCreateOffspringParcel ? TypeOf(row->FCreateOffspringParcel()) : nullptr),
              Name(c.Offspring));
    EXPECT_EQ(row->FEntitySpatials, c.Spatials);
    EXPECT_EQ(int(row->FImportRoutine), int(c.Routine));

    // The document of the pair's class loads the file as its kind and version, or refuses the version.
    TRef<TTalmirFile> document = CreateTalmirDocument(c.Kind, c.Version, "file.xml");
    ASSERT_TRUE(document);
    EXPECT_EQ(Name(TypeOf(document)), Name(c.Document));
    EXPECT_EQ(document->FFilename, "file.xml");
    // A new document starts with no kind. Setting the pair by hand makes Scan load it as that kind
    // and version without recognising the text again.
    EXPECT_EQ(document->FFileType, tmftNone);
    document->FFileType = c.Kind;
    document->FFileVersion = c.Version;
    TMemoryStream stream = TextStream(text);
    if (c.Loads)
      EXPECT_NO_THROW(document->Scan(stream));
    else
      EXPECT_THROW(document->Scan(stream), ENotSupportedException);
  }
}

// A new row without a case above, or a kind whose rows disagree on what a version cannot change, fails
// here.
TEST(TalmirFileKindsTest, RowsAreCoveredAndAgreeWithinTheirKind) {
  // Pairs of the cases with OwnRow set. Each versioned row erases its pair: an erase that finds
  // nothing marks a row without a case, and anything left at the end is a case without a row.
  std::set<std::pair<TTalmirFileType, std::string>> covered;
  for (const TKindCase& c : kCases)
    if (c.OwnRow) covered.insert({c.Kind, c.Version});

  // Counts, per kind, the rows with a null FVersion.
  std::map<TTalmirFileType, int> otherRows;
  // emplace keeps the first row's document class and routine for a kind, so every later row of
  // that kind is compared with it.
  std::map<TTalmirFileType, std::pair<std::string, int>> kindClasses;
  // BlockClass looks up by version alone, so each version with blocks may occur in only one row.
  std::map<std::string, int> blockVersions;
  for (const TTalmirFileKind& row : TalmirFileKinds()) {
    SCOPED_TRACE(FileTypeCaption(row.FKind) + " " + (row.FVersion ? row.FVersion : "<other>"));
    if (row.FVersion)
      EXPECT_EQ(covered.erase({row.FKind, row.FVersion}), 1u);
    else
      ++otherRows[row.FKind];
    ASSERT_TRUE(row.FCreateDocument);
    // The document is created only to read its dynamic type.
    const std::pair<std::string, int> classes{Name(TypeOf(row.FCreateDocument("f"))),
                                              int(row.FImportRoutine)};
    EXPECT_EQ(kindClasses.emplace(row.FKind, classes).first->second, classes);
    // The block list finds a plan's blocks by the version alone.
    if (row.FCadastralBlocks) {
      ASSERT_TRUE(row.FVersion);
      ++blockVersions[row.FVersion];
      EXPECT_EQ(TCadastralBlockList::BlockClass(row.FVersion), row.FCadastralBlocks);
    }
  }
  EXPECT_TRUE(covered.empty()) << covered.size() << " cases without a row";
  // operator[] gives 0 for a kind with no catch-all row, so that kind fails here as well.
  for (const auto& entry : kindClasses)
    EXPECT_EQ(otherRows[entry.first], 1) << FileTypeCaption(entry.first);
  for (const auto& [version, count] : blockVersions)
    EXPECT_EQ(count, 1) << version;
  // Plan version 07 has no block classes, so the lookup finds nothing for it.
  EXPECT_EQ(TCadastralBlockList::BlockClass("07"), nullptr);

  // These kinds have no row and create no document, whatever the version.
  for (TTalmirFileType kind : {tmftNone, tmftUnknown, tmftKp}) {
    EXPECT_EQ(FindTalmirFileKind(kind, "01"), nullptr) << kind;
    EXPECT_FALSE(CreateTalmirDocument(kind, "01", "f")) << kind;
  }
}

} // namespace
