/*
 * Checks the loading of a schema of parcels being formed. For version 01, the "NewParcel" children
 * of "NewParcels" become parcels of the version's own class, and a pump callback counts the
 * message pumps made during the scan. For any other version, Scan(stream) raises
 * ENotSupportedException and leaves the parcel list empty.
 */
#include "formats/documents/SchemaParcelsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "tests/QelLib/foundation/PumpSpy.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

class SchemaParcelsFileTest : public ::testing::Test {
protected:
  TTestPrefixes FPrefixes;
};

// The parcels being formed are the "NewParcel" children of "NewParcels", pumping messages after each
// child; nothing outside that element is read.
TEST_F(SchemaParcelsFileTest, LoadsTheNewParcels) {
  int calls = 0;
  // The spy counts every message pump made while it is alive, and the test expects three.
  TPumpSpy pump([&] { ++calls; });
  TRef<TSchemaParcelsFile> file =
      MakeRef<TSchemaParcelsFile>(std::string(QEL_TEST_DATA_DIR) + "/formats/landplots/SchemaParcels01.xml");
  file->Scan();
  EXPECT_EQ(file->FFileType, tmftSchemaParcels);
  EXPECT_EQ(file->FFileVersion, "01");
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(file->FParcels.Count(), 2);
  // The concrete element class shows that the version-01 parcel class was chosen.
  EXPECT_STREQ(file->FParcels.Items(0)->ElementClass().Name(), "TSchemaParcelsParcel01");
  // The leaves are compared in any order, so only their set is checked.
  EXPECT_THAT(ModelLeaves(file->FParcels),
              UnorderedElementsAreArray(TLeaves{"[0].FCadastralNumber=:ЗУ1",
                                                "[0].FEntitySpatials[0].Parts[0]=open: 7 8; 7 9",
                                                "[0].FCadastralBlockNumber=54:35:071125",
                                                "[1].FCadastralNumber=:ЗУ2", "[1].FSpecialNote=примечание"}));
}

// Another schema version has no parcel class: loading says so rather than import an empty schema.
TEST_F(SchemaParcelsFileTest, OtherVersionRaisesAndLoadsNoParcels) {
  const std::string xml = "<SchemaParcels><eDocument Version='02'/><NewParcels><NewParcel Definition=':ЗУ1'/>"
                          "</NewParcels></SchemaParcels>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  // The path is empty because the XML comes from the in-memory stream.
  TRef<TSchemaParcelsFile> file = MakeRef<TSchemaParcelsFile>(std::string());
  try {
    file->Scan(stream);
    ADD_FAILURE() << "no error";
  } catch (const ENotSupportedException& e) {
    EXPECT_EQ(e.Message(), "Загрузка файла Схема КПТ версии 02 не поддерживается");
  }
  EXPECT_EQ(file->FFileType, tmftSchemaParcels);
  // The list stays empty even though the XML holds a NewParcel.
  EXPECT_EQ(file->FParcels.Count(), 0);
}

} // namespace
