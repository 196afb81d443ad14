/*
 * Checks the default answers of the coordinate system provider base and of the provider list,
 * using a stub provider whose loads do nothing and whose creations return false. Tests set the
 * stub's error text to control what GetLastError reports, so the base's failure path can be seen
 * both with a message and without one. A subclass of the stub lets the list's lookup by class tell
 * two providers apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/GeoFileInfo.h"

namespace {

// A provider that only fails, with a settable last error.
class TFailingProvider : public TCoordinateSystemProvider {
public:
  using TCoordinateSystemProvider::TCoordinateSystemProvider;
  // Read back by GetLastError; tests set it before a failing call to choose the message the base
  // raises.
  std::string FError;

  void Initialize() override {}
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList&) override {}
  void LoadCoordinateReferences(TCoordinateReferenceList&) override {}
  void LoadCoordinateTransformations(TCoordinateTransformationList&) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef&, TRef<TCoordinateReference>&) override {
    return false;
  }
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef&, const TCoordinateReferenceDef&,
                                         TRef<TCoordinateTransformation>&) override {
    return false;
  }
  std::string GetLastError() override { return FError; }
};

class TOtherProvider : public TFailingProvider {
public:
  using TFailingProvider::TFailingProvider;
};

} // namespace

TEST(CoordinateSystemProvider, BaseAnswersNotSupported) {
  TRef<TFailingProvider> provider = MakeRef<TFailingProvider>("Test");
  TGeoFileInfo info;
  // Seeded with a value so the check below proves the base clears the driver name rather than
  // leaving it.
  info.DriverName = "stale";
  EXPECT_FALSE(provider->TryGetGeofileInfo("/data/a.tif", info));
  EXPECT_EQ(info.ErrorMessage, "Not supported");
  EXPECT_EQ(info.DriverName, "");
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("EPSG", "4326");
  TRef<TCoordinateReference> reference = MakeRef<TCoordinateReference>(def);
  EXPECT_FALSE(provider->TryExportCoordinateReferenceTo(reference.Get(), "WKT", def));
  // The failed export also resets the passed definition, which started as EPSG 4326.
  EXPECT_TRUE(def.IsNull());
}

TEST(CoordinateSystemProvider, FailedCreationRaisesEvenWithoutAMessage) {
  TRef<TFailingProvider> provider = MakeRef<TFailingProvider>("Test");
  const TCoordinateReferenceDef source = CoordinateReferenceDefFromDatum("EPSG", "4326");
  const TCoordinateReferenceDef target = CoordinateReferenceDefFromDatum("EPSG", "3857");
  struct TCase {
    std::string Error;
    std::string Message;
  } cases[] = {
      {"No way", "No way"},
      {"", "Поставщик систем координат \"Test\" не выполнил операцию и не сообщил причину"},
  };
  for (const TCase& c : cases) {
    // With an empty error, the raised message falls back to one that names the provider by its
    // caption, "Test".
    provider->FError = c.Error;
    try {
      provider->CreateCoordinateTransformation(source, target);
      ADD_FAILURE() << "no exception for \"" << c.Error << "\"";
    } catch (const ECoordinateSystemError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(CoordinateSystemProviderList, AddRangeSkipsNilAndFindByClass) {
  TRef<TFailingProvider> first = MakeRef<TFailingProvider>("First");
  TRef<TOtherProvider> other = MakeRef<TOtherProvider>("Other");
  TCoordinateSystemProviderList list(false);
  // Both nulls are dropped, so the two providers land at indices 0 and 1.
  list.AddRange({nullptr, first.Get(), nullptr, other.Get()});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(1), other.Get());
  // TOtherProvider also derives from TFailingProvider, yet this finds first, the earlier item of
  // that class.
  EXPECT_EQ(list.FindByClass<TFailingProvider>(), first.Get());
  EXPECT_EQ(list.FindByClass<TOtherProvider>(), other.Get());
  TCoordinateSystemProviderList copy(false);
  EXPECT_EQ(copy.FindByClass<TOtherProvider>(), nullptr);
  copy.AddRange(list);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Add(first.Get()), first.Get());
}
