#include "formats/documents/KvzuFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "tests/QelLib/foundation/PumpSpy.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

std::string LandPlotPath(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/formats/landplots/" + aName;
}

class KvzuFileTest : public ::testing::Test {
protected:
  TTestPrefixes FPrefixes;
};

// Only the children of "/KVZU/Parcels" are parcels or offspring parcels, in the classes of the version;
// contours need the prefix the root declares.
TEST_F(KvzuFileTest, LoadsTheParcelsAndOffspringParcelsOfTheParcelsElement) {
  const struct {
    const char* File;
    const char* Version;
    const char* ParcelClass;
    TLeaves Parcels;
    TLeaves Offspring;
  } cases[] = {
      {"Kvzu07.xml",
       "07",
       "TKvzuParcel07",
       {"[0].FCadastralNumber=47:07:1044001:310",
        "[0].FEntitySpatials[0].Parts[0]=closed: 10 20; 10 30; 15 30", "[0].FState=06",
        "[0].FDateCreated=2010-01-11", "[0].FName=01", "[0].FArea.FValue=1200", "[0].FArea.FUnitCode=055"},
       {"[0].FCadastralNumber=47:07:1044001:311", "[0].FEntitySpatials[0].Parts[0]=open: 1 2",
        "[1].FCadastralNumber=47:07:1044001:312"}},
      {"Kvzu06.xml",
       "06",
       "TKvzuParcel06",
       {"[0].FCadastralNumber=23:43:0304017:88", "[0].FEntitySpatials[0].FContourNumber=1",
        "[0].FEntitySpatials[0].Parts[0]=open: 5 6", "[0].FDateCreated=2006-05-30",
        "[0].FCadastralBlockNumber=23:43:0304017"},
       {"[0].FCadastralNumber=23:43:0304017:90"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TRef<TKvzuFile> file = MakeRef<TKvzuFile>(LandPlotPath(c.File));
    file->Scan();
    EXPECT_EQ(file->FFileType, tmftKvzu);
    EXPECT_EQ(file->FFileVersion, c.Version);
    ASSERT_EQ(file->FParcels.Count(), 1);
    EXPECT_STREQ(file->FParcels.Items(0)->ElementClass().Name(), c.ParcelClass);
    EXPECT_THAT(ModelLeaves(file->FParcels), UnorderedElementsAreArray(c.Parcels));
    EXPECT_THAT(ModelLeaves(file->FOffspringParcels), ElementsAreArray(c.Offspring));
  }
}

// The pump runs after the parcel list and again after the offspring list looked at each child.
TEST_F(KvzuFileTest, MessagesArePumpedTwicePerChild) {
  std::vector<std::string> seen;
  TKvzuFile* current = nullptr;
  TPumpSpy pump([&] {
    seen.push_back(std::to_string(current->FParcels.Count()) + std::to_string(current->FOffspringParcels.Count()));
  });
  const std::string xml =
      "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/Vidimus/07/common.xsl\"?>"
      "<KVZU><Parcels><Parcel/><OffspringParcel/><Other/></Parcels></KVZU>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  TRef<TKvzuFile> file = MakeRef<TKvzuFile>();
  current = file.Get();
  file->Scan(stream);
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "10", "10", "11", "11", "11"}));
}

// A version-05 extract has another document element and no parcel class: loading says so instead of
// leaving an empty extract to be imported as done; the header read by recognition stays.
TEST_F(KvzuFileTest, VersionWithoutParcelClassRaises) {
  TRef<TKvzuFile> file = MakeRef<TKvzuFile>(std::string(QEL_TEST_DATA_DIR) + "/formats/Kvzu05.xml");
  try {
    file->Scan();
    ADD_FAILURE() << "no error";
  } catch (const ENotSupportedException& e) {
    EXPECT_EQ(e.Message(), "Загрузка файла КВЗУ версии 05 не поддерживается");
  }
  EXPECT_EQ(file->FFileType, tmftKvzu);
  ASSERT_TRUE(file->FInfoData);
  EXPECT_EQ(file->FInfoData->FCadastralNumber, "61:44:0050706:17");
  EXPECT_EQ(file->FParcels.Count(), 0);
}

} // namespace
