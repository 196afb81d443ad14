// The bridge-library provider, its references and transformations, over the stand-in libraries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "BridgeStubs.h"
#include "Libraries/CoordinateSystems/DLLCoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/GeoFileInfo.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Every provider here is named "Stub" and bound to the variant's file, with an empty third
// argument.
TRef<TDllCoordinateSystemProvider> Provider(const std::string& aVariant) {
  return MakeRef<TDllCoordinateSystemProvider>("Stub", StubFile(aVariant), "");
}

// A def in the "STUB" format with the given parameters. Its caption is overwritten and is empty
// unless one is passed.
TCoordinateReferenceDef Stub(const std::string& aParameters, const std::string& aCaption = "") {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("STUB", aParameters);
  def.FCaption = aCaption;
  return def;
}

// Each test gets a probe and a provider over the "full" variant.
class DllProvider : public ::testing::Test {
protected:
  TStubProbe Probe{"full"};
  TRef<TDllCoordinateSystemProvider> P = Provider("full");

  // The helper uses EXPECT, not ASSERT, so on failure it reports the provider's last error and
  // returns an empty reference. Callers assert on the result.
  TRef<TCoordinateTransformation> Transformation() {
    TRef<TCoordinateTransformation> transformation;
    EXPECT_TRUE(P->TryCreateCoordinateTransformation(Stub("a"), Stub("b"), transformation)) << P->GetLastError();
    return transformation;
  }
};

} // namespace

TEST_F(DllProvider, ReferenceCarriesTheLibrarysDef) {
  TRef<TCoordinateReference> reference;
  ASSERT_TRUE(P->TryCreateCoordinateReference(Stub("x", "My caption"), reference));
  // The caption comes from the library's def ("Stub x"), not from the "My caption" that was passed
  // in.
  EXPECT_EQ(reference->Caption(), "Stub x");
  EXPECT_EQ(reference->CSType(), csProjection);
  EXPECT_TRUE(reference->BoundingBoxValid());
  const auto* made = dynamic_cast<TDllProviderCoordinateReference*>(reference.Get());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->Handle(), 0u);
  // Dropping the last reference destroys its handle in the library, which is the last logged call.
  reference = nullptr;
  EXPECT_THAT(Probe.CallLog(), EndsWith("CreateCoordinateSystem();DestroyCoordinateSystem;"));
}

TEST_F(DllProvider, FailuresKeepTheirMessage) {
  TRef<TCoordinateReference> reference;
  EXPECT_FALSE(P->TryCreateCoordinateReference(CoordinateReferenceDefFromDatum("USER", "x"), reference));
  EXPECT_FALSE(reference);
  EXPECT_EQ(P->GetLastError(), "Unsupported format");
  // a def the library describes in broken JSON: no reference, the handle destroyed, the text given back
  EXPECT_FALSE(P->TryCreateCoordinateReference(Stub("badinfo"), reference));
  EXPECT_THAT(P->GetLastError(), HasSubstr("Json"));
  EXPECT_THAT(Probe.CallLog(), EndsWith("CreateCoordinateSystem();DestroyCoordinateSystem;"));

  TRef<TCoordinateTransformation> transformation;
  EXPECT_FALSE(P->TryCreateCoordinateTransformation(Stub("a"), Stub("unreachable"), transformation));
  EXPECT_FALSE(transformation);
  EXPECT_EQ(P->GetLastError(), "No transformation");
  try {
    // The raising counterpart of the Try call carries the library's message in
    // ECoordinateSystemError.
    P->CreateCoordinateTransformation(Stub("a"), Stub("bad"));
    ADD_FAILURE() << "no exception";
  } catch (const ECoordinateSystemError& e) {
    EXPECT_EQ(e.Message(), "Bad parameters");
  }
  // All texts received in these failures were given back.
  EXPECT_EQ(Probe.LiveTexts(), 0);
}

TEST_F(DllProvider, PointsAndRectangles) {
  TRef<TCoordinateTransformation> transformation = Transformation();
  ASSERT_TRUE(transformation);
  EXPECT_EQ(transformation->Source()->Caption(), "Stub a");
  EXPECT_EQ(transformation->Target()->Caption(), "Stub b");
  std::string message = "stale";
  TCSPoint point{1, 2, 3};
  // The "full" transformer adds 1000 to X and 2000 to Y and keeps Z: {1, 2, 3} becomes {1001,
  // 2002, 3}. Success clears the message.
  ASSERT_TRUE(transformation->TryTransformPoint(point, message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(point.IsEqual({1001, 2002, 3}));
  // the library moved X before it failed; the point stays as it was
  point = {-1, 2, 0};
  EXPECT_FALSE(transformation->TryTransformPoint(point, message));
  EXPECT_EQ(message, "Can't transform point");
  EXPECT_TRUE(point.IsEqual({-1, 2, 0}));

  TCSRect rect{{0, 0, 0}, {10, 20, 0}};
  ASSERT_TRUE(transformation->TryTransformRect(rect, message));
  // The rectangle 0 0 10 20 moves to 1000 2000 1010 2020, and the inverse brings it back.
  EXPECT_EQ(rect.ToString(), "1000 2000 1010 2020");
  ASSERT_TRUE(transformation->TryInverseTransformRect(rect, message));
  EXPECT_EQ(rect.ToString(), "0 0 10 20");
  rect = {{-5, 0, 0}, {10, 20, 0}};
  EXPECT_FALSE(transformation->TryTransformRect(rect, message));
  EXPECT_EQ(message, "Bounds out of range");
  // A refused rectangle keeps its input coordinates.
  EXPECT_EQ(rect.ToString(), "-5 0 10 20");
  // the library's message as it is, also when it gave a code without one
  rect = {{0, -5, 0}, {10, 20, 0}};
  EXPECT_FALSE(transformation->TryTransformRect(rect, message));
  // When the library fails with a code but no text, the message is set to an empty string rather
  // than left as it was.
  EXPECT_EQ(message, "");
  point = {1500, 2500, 0};
  ASSERT_TRUE(transformation->TryInverseTransformPoint(point));
  // The inverse subtracts the same offsets: 1500, 2500 becomes 500, 500.
  EXPECT_TRUE(point.IsEqual({500, 500, 0}));
}

// If any point fails, every point keeps its input. The success flags are resized from four 9s to
// one flag per point.
TEST_F(DllProvider, BulkTransformationIsAllOrNothing) {
  TRef<TCoordinateTransformation> transformation = Transformation();
  ASSERT_TRUE(transformation);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    TCSPointArray Points;
    bool Result;
    std::string Message;
    TCSBooleanArray Success;
  } cases[] = {
      {"all good", {{1, 1, 0}, {2, 2, 0}}, true, "", {1, 1}},
      // the library answers success with one point flagged as failed
      {"one flagged", {{1, 1, 0}, {-5, 1, 0}, {2, 2, 0}}, false, "Can't transform 1 of 3 points", {1, 0, 1}},
      // the library fails after it moved the first point
      {"call fails", {{1, 1, 0}, {nan, 1, 0}}, false, "NaN point", {1, 0}},
      {"empty", {}, true, "", {}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCSPointArray original = c.Points;
    TCSBooleanArray success = {9, 9, 9, 9};
    std::string message = "stale";
    // The expected points are the input shifted by 1000 and 2000 on success, or the input
    // unchanged on failure.
    EXPECT_EQ(transformation->TryTransformPoints(c.Points, success, message), c.Result);
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(success, c.Success);
    ASSERT_EQ(c.Points.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      const TCSPoint expected = c.Result ? TCSPoint{original[i].X + 1000, original[i].Y + 2000, 0} : original[i];
      // NaN never compares equal, so a NaN coordinate is checked with isnan instead.
      if (std::isnan(expected.X)) {
        EXPECT_TRUE(std::isnan(c.Points[i].X));
      } else {
        EXPECT_TRUE(c.Points[i].IsEqual(expected)) << i << ": " << c.Points[i].X << " " << c.Points[i].Y;
      }
    }
  }
}

TEST_F(DllProvider, HandlesAreDestroyedBeforeTheLibraryEnds) {
  TRef<TCoordinateTransformation> transformation = Transformation();
  // Only a raw pointer is taken. It stays usable because the transformation still holds the
  // library.
  TCoordinateSystemLibrary* library = P->Library();
  // the provider goes first; the transformation keeps the library
  P = nullptr;
  EXPECT_TRUE(library->Active());
  TCSPoint point{1, 1, 0};
  // The transformation still works after its provider is gone.
  EXPECT_TRUE(transformation->TryTransformPoint(point));
  transformation = nullptr;
  // On release, the transformer handle is destroyed first, then both systems, and only then is the
  // module finalised.
  EXPECT_THAT(Probe.CallLog(), EndsWith("CreateCoordinateTransformer();DestroyCoordinateTransformer;"
                                        "DestroyCoordinateSystem;DestroyCoordinateSystem;FinalizeModule;"));
}

TEST_F(DllProvider, ListsAreAppended) {
  TCoordinateReferenceFormatList formats;
  formats.Add(MakeRef<TCoordinateReferenceFormat>("MSK", "Zones", "").Get());
  // Loading appends: the existing "MSK" entry stays first and the library's 2 formats follow,
  // giving 3.
  P->LoadCoordinateReferenceFormats(formats);
  ASSERT_EQ(formats.Count(), 3);
  EXPECT_EQ(formats.GetItem(0)->Name(), "MSK");
  EXPECT_EQ(formats.GetItem(1)->Name(), "STUB");
  TCoordinateReferenceList references;
  references.Add(MakeRef<TCoordinateReference>(CoordinateReferenceDefFromDatum("MSK", "{}")).Get());
  P->LoadCoordinateReferences(references);
  ASSERT_EQ(references.Count(), 3);
  // The library's two predefined references come after the one already present, so "Stub B" sits
  // at index 2.
  EXPECT_EQ(references.GetItem(2)->Caption(), "Stub B");
}

TEST(DllProviderFailures, LoadingAndListFailuresRaise) {
  TCoordinateReferenceFormatList formats;
  struct TCase {
    const char* Variant;
    std::string Message;
  } cases[] = {
      {"missing_export", "Не найдена функция \"TransformBounds\""},
      {"init_fails", "Ошибка инициализации модуля \"" + StubFile("init_fails") + "\". Нет данных PROJ"},
      // a failure without an error code does not pass for an empty list
      {"code_zero", "Поставщик систем координат \"Stub\" не выполнил операцию и не сообщил причину"},
  };
  // Each variant raises from the list load itself. For "code_zero" the provider's own message
  // names the provider "Stub".
  for (const TCase& c : cases) {
    TRef<TDllCoordinateSystemProvider> provider = Provider(c.Variant);
    try {
      provider->LoadCoordinateReferenceFormats(formats);
      ADD_FAILURE() << c.Variant << ": no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  EXPECT_THROW(Provider("formats_not_array")->LoadCoordinateReferenceFormats(formats), EAssertionFailed);
  // None of the failures added anything to the shared list.
  EXPECT_EQ(formats.Count(), 0);
}

// Every other operation first loads and initialises the library; a failure there raises to the caller,
// the Try operations included.
TEST(DllProviderFailures, LoadingFailuresRaiseFromEveryOperation) {
  // Each case wraps one operation so it can run against both failing variants.
  struct TCase {
    const char* Name;
    std::function<void(TDllCoordinateSystemProvider&)> Call;
  } cases[] = {
      {"TryCreateCoordinateReference",
       [](TDllCoordinateSystemProvider& aProvider) {
         TRef<TCoordinateReference> reference;
         aProvider.TryCreateCoordinateReference(Stub("a"), reference);
       }},
      {"TryCreateCoordinateTransformation",
       [](TDllCoordinateSystemProvider& aProvider) {
         TRef<TCoordinateTransformation> transformation;
         aProvider.TryCreateCoordinateTransformation(Stub("a"), Stub("b"), transformation);
       }},
      {"TryGetGeofileInfo",
       [](TDllCoordinateSystemProvider& aProvider) {
         TGeoFileInfo info;
         aProvider.TryGetGeofileInfo("/data/ok.tif", info);
       }},
      {"TryExportCoordinateReferenceTo",
       [](TDllCoordinateSystemProvider& aProvider) {
         TCoordinateReferenceDef def;
         // The reference is null, yet the load failure is what surfaces.
         aProvider.TryExportCoordinateReferenceTo(nullptr, "WKT", def);
       }},
      {"GetLastError", [](TDllCoordinateSystemProvider& aProvider) { aProvider.GetLastError(); }},
  };
  // Two fresh providers per operation: "init_fails" raises ECoordinateSystemError, and
  // "missing_export" raises Exception and leaves its library inactive.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TDllCoordinateSystemProvider> failing = Provider("init_fails");
    try {
      c.Call(*failing);
      ADD_FAILURE() << "no exception";
    } catch (const ECoordinateSystemError& e) {
      EXPECT_EQ(e.Message(), "Ошибка инициализации модуля \"" + StubFile("init_fails") + "\". Нет данных PROJ");
    }
    TRef<TDllCoordinateSystemProvider> incomplete = Provider("missing_export");
    try {
      c.Call(*incomplete);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Не найдена функция \"TransformBounds\"");
    }
    EXPECT_FALSE(incomplete->Library()->Active());
  }
}

TEST_F(DllProvider, ExportsOnlyItsOwnReferences) {
  TRef<TCoordinateReference> own, foreign;
  ASSERT_TRUE(P->TryCreateCoordinateReference(Stub("a"), own));
  // the same library file under another provider holds other handles
  TRef<TDllCoordinateSystemProvider> other = Provider("full");
  ASSERT_TRUE(other->TryCreateCoordinateReference(Stub("b"), foreign));
  TRef<TCoordinateReference> plain = MakeRef<TCoordinateReference>(Stub("a"));
  // A def that starts non-empty shows that a refused export clears it.
  TCoordinateReferenceDef def = Stub("stale");
  // A reference not created by this provider is refused, as is one made by another provider over
  // the same file.
  EXPECT_FALSE(P->TryExportCoordinateReferenceTo(plain.Get(), "WKT", def));
  EXPECT_TRUE(def.IsNull());
  EXPECT_FALSE(P->TryExportCoordinateReferenceTo(foreign.Get(), "WKT", def));
  ASSERT_TRUE(P->TryExportCoordinateReferenceTo(own.Get(), "WKT", def));
  // The exported def prints as format and parameters joined by a colon.
  EXPECT_EQ(def.ToString(), "WKT:LOCAL_CS[\"a\"]");

  TRef<TDllCoordinateSystemProvider> withoutExport = Provider("code_zero");
  TRef<TCoordinateReference> reference;
  ASSERT_TRUE(withoutExport->TryCreateCoordinateReference(Stub("a"), reference));
  EXPECT_FALSE(withoutExport->TryExportCoordinateReferenceTo(reference.Get(), "WKT", def));
  // Without the export function, the Try call returns false and the reason is kept as the
  // provider's last error.
  EXPECT_EQ(withoutExport->GetLastError(), "Method <ExportCoordinateSystemTo> not found in libKorvanGdal.so.");
  TGeoFileInfo info;
  EXPECT_FALSE(withoutExport->CanGetGeofileInfo());
  EXPECT_FALSE(withoutExport->TryGetGeofileInfo("/data/ok.tif", info));
  // Without the geofile export, the record is still marked as an error.
  EXPECT_TRUE(info.IsError());
}
