// The list configurator: the first existing candidate of each list, and the lists in the catalog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CatalogFixtures.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

namespace {

std::string Row(const std::string& aCaption, const std::string& aParameters) {
  return "\"" + aCaption + "\",\"LOCAL\",\"" + aParameters + "\",0\r\n";
}

std::string Captions(const TCoordinateReferenceList& aList) {
  std::string captions;
  for (TCoordinateReference* reference : aList) captions += reference->Caption() + ";";
  return captions;
}

} // namespace

TEST(CoordinateSystemConfigurator, FirstExistingCandidateOfEachList) {
  const std::string folder = CatalogScratchFolder("configurator");
  TRef<TCoordinateSystemConfigurator> configurator = MakeRef<TCoordinateSystemConfigurator>(folder);
  EXPECT_EQ(configurator->GDALPath(), folder + "/");

  TCoordinateReferenceList references;
  TCoordinateTransformationDefList defs;
  configurator->LoadCoordinateReferences(references); // no files: nothing, no error
  configurator->LoadCoordinateTransformationDefs(defs);
  EXPECT_EQ(references.Count(), 0);
  EXPECT_EQ(defs.Count(), 0);

  // candidates are created from the last to the first; each new one comes earlier in the order and wins
  const char* referenceFiles[] = {"CoordinateReferences.korvancs", "PredefinedCS/CoordinateReferences.korvancs",
                                  "PredefinedCS/PredefinedCS.korvancs"};
  const char* defFiles[] = {"CoordinateTransformations.korvancs", "PredefinedCS/CoordinateTransformations.korvancs",
                            "PredefinedCS/PredefinedTransformations.korvancs"};
  for (int i = 0; i < 3; ++i) {
    WriteTextFile(folder + "/" + referenceFiles[i], Row(referenceFiles[i], "p"));
    WriteTextFile(folder + "/" + defFiles[i], std::string("\"") + defFiles[i] +
                                                  "\",\"T\",\"AffineTransform\",\"{}\"\r\n");
    references.Clear();
    configurator->LoadCoordinateReferences(references);
    ASSERT_EQ(references.Count(), 1);
    EXPECT_EQ(references.Items(0)->Caption(), referenceFiles[i]);
    configurator->LoadCoordinateTransformationDefs(defs);
    ASSERT_EQ(defs.Count(), 1); // replaces, never appends
    EXPECT_EQ(defs.Items(0)->Source(), defFiles[i]);
  }
  // references are appended to what the list holds
  configurator->LoadCoordinateReferences(references);
  EXPECT_EQ(references.Count(), 2);

  EXPECT_EQ(TCoordinateSystemConfigurator::GetGDALPath(), GetAppFolder() + "GDAL/");
  EXPECT_EQ(TCoordinateSystemConfigurator::GetGDALFilePath("x.korvancs"), GetAppFolder() + "GDAL/x.korvancs");
}

TEST(CoordinateSystemConfigurator, CatalogKeepsTheFirstReferenceOfEachDatum) {
  const std::string folder = CatalogScratchFolder("configurator-catalog");
  // the provider's own reference comes first; listed duplicates and rows without a datum go
  WriteTextFile(folder + "/CoordinateReferences.korvancs",
                Row("Listed copy", "predefined") + Row("Listed", "listed") + Row("Caption only", "") +
                    Row("Listed again", "listed"));
  TRef<TLocalProvider> local = MakeRef<TLocalProvider>();
  TCoordinateSystemCatalog catalog({local.Get()});
  catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(folder).Get());
  catalog.Initialize();
  EXPECT_EQ(Captions(catalog.PredefinedCoordinateReferences()), "Predefined local;Listed;");
  catalog.Finalize();
  EXPECT_EQ(catalog.PredefinedCoordinateReferences().Count(), 0);
  EXPECT_EQ(catalog.SupportedFormats().Count(), 0);
  EXPECT_EQ(catalog.Providers().Count(), 2);
}
