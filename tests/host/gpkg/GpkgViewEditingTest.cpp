// The layers' views are read-only, though GDAL cannot say so: a view opened for writing (as QGIS opens a file
// it may write) is offered for changing, adding and deleting features, as GDAL offers any view with a key,
// and each such write fails, leaving the store as it was. A user's edits belong in a copy of a view, a table
// of the user's own (ogr2ogr into the same file), which GDAL lets edit and the store leaves as it is.

#include "tests/host/GpkgPublicationFixture.h"

#include <gdal_utils.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

class GpkgViewEditing : public GpkgPublication {
protected:
  void SetUp() override {
    GpkgPublication::SetUp();
    AddSemTable(*FLayer, "Сведения", "Notes", 0, {{"Note", kftString}});
    AddSemTable(*FLayer, "Права", "Rights", 1, {{"Kind", kftString}});
    for (const char* note : {"первый", "второй"}) {
      TRef<IKorvanMapObject> object = Add(0, 0, 10, 10);
      object->SemData()->SetValue("Сведения", "Note", TVariant(note), 0);
      const int32_t right = object->SemData()->AddRecord("Права");
      object->SemData()->SetValue("Права", "Kind", TVariant(std::string(note) + " право"), right);
    }
    FObjects->Commit();
  }

  // Each feature of the layer as GDAL reads it, its fields' values in order, sorted.
  std::vector<std::string> Features(const std::string& aLayer) {
    std::vector<std::string> features;
    EXPECT_TRUE(ForEachOgrFeature(FileName(), aLayer, [&](OGRFeatureH aFeature) {
      std::string text = std::to_string(OGR_F_GetFID(aFeature));
      for (int i = 0; i < OGR_F_GetFieldCount(aFeature); ++i)
        text += std::string("|") + OGR_F_GetFieldAsString(aFeature, i);
      features.push_back(text);
    })) << aLayer;
    std::sort(features.begin(), features.end());
    return features;
  }

  static GDALDatasetH OpenForWriting(const std::string& aFileName) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    const char* const drivers[] = {"GPKG", nullptr};
    return GDALOpenEx(aFileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr);
  }
};

// What GDAL reports of each view to a program that opened the file for writing: QGIS asks these
// capabilities to offer editing (random write: changing features; sequential write: adding them).
TEST_F(GpkgViewEditing, GdalOffersEachViewForWritingAndRefusesEveryWrite) {
  const std::string views[] = {FView, "Участки. Права - Карта", "Слои"};
  std::vector<std::vector<std::string>> before;
  for (const std::string& view : views) {
    before.push_back(Features(view));
    ASSERT_FALSE(before.back().empty()) << view;
  }
  GDALDatasetH dataset = OpenForWriting(FileName());
  ASSERT_NE(dataset, nullptr);
  CPLPushErrorHandler(CPLQuietErrorHandler);
  for (const std::string& view : views) {
    SCOPED_TRACE(view);
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset, view.c_str());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(OGR_L_TestCapability(layer, OLCRandomWrite));
    EXPECT_TRUE(OGR_L_TestCapability(layer, OLCSequentialWrite));
    EXPECT_TRUE(OGR_L_TestCapability(layer, OLCDeleteFeature));
    EXPECT_FALSE(OGR_L_TestCapability(layer, OLCCreateField));
    OGR_L_ResetReading(layer);
    OGRFeatureH feature = OGR_L_GetNextFeature(layer);
    ASSERT_NE(feature, nullptr);
    const GIntBig fid = OGR_F_GetFID(feature);
    OGR_F_SetFieldString(feature, OGR_F_GetFieldCount(feature) - 1, "правка");
    OGRFeatureH added = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRFieldDefnH field = OGR_Fld_Create("Заметка", OFTString);
    // Each write, and what GDAL says of its failure.
    const std::pair<std::function<OGRErr()>, std::string> writes[] = {
        {[&] { return OGR_L_SetFeature(layer, feature); }, "failed to prepare SQL: UPDATE \"" + view + "\""},
        {[&] { return OGR_L_CreateFeature(layer, added); },
         "cannot modify " + view + " because it is a view"},
        {[&] { return OGR_L_DeleteFeature(layer, fid); }, "cannot modify " + view + " because it is a view"},
        {[&] { return OGR_L_CreateField(layer, field, TRUE); }, "Layer " + view + " is not a table"},
    };
    for (const auto& [write, said] : writes) {
      CPLErrorReset();
      EXPECT_NE(write(), OGRERR_NONE) << said;
      EXPECT_NE(std::string(CPLGetLastErrorMsg()).find(said), std::string::npos) << CPLGetLastErrorMsg();
    }
    OGR_Fld_Destroy(field);
    OGR_F_Destroy(added);
    OGR_F_Destroy(feature);
  }
  CPLPopErrorHandler();
  GDALClose(dataset);
  for (size_t i = 0; i < std::size(views); ++i)
    EXPECT_EQ(Features(views[i]), before[i]) << views[i];
  EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
}

// A copy of a view in the same file, made as ogr2ogr makes it (-update, -nln), is a table of the user's own:
// GDAL lets edit it, and the store's next commit to the layer leaves it and its edits as they are.
TEST_F(GpkgViewEditing, ACopyOfAViewIsTheUsersOwnToEdit) {
  const std::string copy = "Мои участки";
  {
    GDALDatasetH target = OpenForWriting(FileName());
    GDALDatasetH source = OpenOgr(FileName());
    ASSERT_TRUE(target && source);
    const char* const arguments[] = {"-nln", copy.c_str(), FView.c_str(), nullptr};
    GDALVectorTranslateOptions* options =
        GDALVectorTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
    int usageError = FALSE;
    EXPECT_EQ(GDALVectorTranslate(nullptr, target, 1, &source, options, &usageError), target);
    EXPECT_FALSE(usageError);
    GDALVectorTranslateOptionsFree(options);
    GDALClose(source);
    GDALClose(target);
  }
  ASSERT_EQ(Features(copy), Features(FView));
  {
    GDALDatasetH dataset = OpenForWriting(FileName());
    ASSERT_NE(dataset, nullptr);
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset, copy.c_str());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(OGR_L_TestCapability(layer, OLCRandomWrite));
    EXPECT_TRUE(OGR_L_TestCapability(layer, OLCCreateField));
    OGRFieldDefnH field = OGR_Fld_Create("Заметка", OFTString);
    EXPECT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
    OGR_Fld_Destroy(field);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "Заметка"), "проверено");
      EXPECT_EQ(OGR_L_SetFeature(layer, feature), OGRERR_NONE);
      OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
  }
  const std::vector<std::string> edited = Features(copy);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_NE(edited.front().find("|проверено"), std::string::npos) << edited.front();

  // The store's next commit to the layer, and one to a new layer.
  TRef<IKorvanMapObject> added = Add(20, 20, 30, 30);
  added->SemData()->SetValue("Сведения", "Note", TVariant("третий"), 0);
  FObjects->Commit();
  UseLayer("Здания");
  Add(40, 40, 50, 50);
  FObjects->Commit();
  EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
  EXPECT_EQ(Features(copy), edited);
  EXPECT_EQ(Features("Участки - Карта").size(), 3u);
  EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
}

} // namespace
