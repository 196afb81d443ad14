// The bridge-library binding over the stand-in libraries the test suite builds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BridgeStubs.h"
#include "Libraries/CoordinateSystems/DLLCoordinateSystemLibraries.h"
#include "Libraries/CoordinateSystems/GeoFileInfo.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Builds a library object over the file that StubFile names for the variant. Construction alone
// does not load the module: the first test still sees Active() false until Initialize runs.
TRef<TCoordinateSystemLibrary> Library(const std::string& aVariant) {
  return MakeRef<TCoordinateSystemLibrary>(StubFile(aVariant));
}

// Runs the call and returns the message of the TException it raises. Any other std::exception
// comes back prefixed with "unexpected exception class: ", and a call that returns normally gives
// "no exception". One string comparison therefore checks both the exception class and its text.
template <class TException> std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const TException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("unexpected exception class: ") + e.what();
  }
  return "no exception";
}

} // namespace

TEST(CoordinateSystemLibrary, LoadsOnceAndFinalisesBeforeUnloading) {
  // The probe must have loaded the "full" variant, or the call log read at the end would prove
  // nothing.
  TStubProbe probe("full");
  ASSERT_TRUE(probe.Loaded());
  TRef<TCoordinateSystemLibrary> library = Library("full");
  EXPECT_FALSE(library->Active());
  // The argument reaches the module unchanged, non-ASCII text included. The second Initialize
  // below is ignored while the library is active, so "again" never shows up in the log.
  library->Initialize("ключ=1");
  library->Initialize("again");
  EXPECT_TRUE(library->Active());
  EXPECT_TRUE(library->CanGetGeofileInfo());
  library->Finalize();
  EXPECT_FALSE(library->Active());
  // A second Finalize on an inactive library logs nothing, and the later Initialize("") starts the
  // module again.
  library->Finalize();
  library->Initialize("");
  // disposing of the library ends the module
  library.Free();
  // Trace of the log: the first Initialize, the first Finalize, the Initialize("") after it, and
  // the FinalizeModule that Free runs because the library was still active.
  EXPECT_EQ(probe.CallLog(), "InitializeModule(ключ=1);FinalizeModule;InitializeModule();FinalizeModule;");
}

// Each bad file makes Initialize raise a fixed message and leaves the library inactive. Calling
// Initialize a second time raises the same message.
TEST(CoordinateSystemLibrary, LoadingFailures) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/not-a-library";
  std::filesystem::create_directories(folder);
  // A plain text file under the library's own name, so loading fails inside the operating system
  // rather than as a missing file.
  const std::string notALibrary = folder + "/" KORVANGDAL_FILE_NAME;
  std::ofstream(notALibrary) << "not a library";
  const std::string missing = std::string(QEL_TEST_BINARY_DIR) + "/missing/" KORVANGDAL_FILE_NAME;
  struct TCase {
    std::string FileName;
    std::string Message;
  } cases[] = {
      {missing, "Ошибка загрузки библиотеки. Не найден файл \"" + missing + "\""},
      {StubFile("missing_export"), "Не найдена функция \"TransformBounds\""},
      {StubFile("init_fails"), "Ошибка инициализации модуля \"" + StubFile("init_fails") + "\". Нет данных PROJ"},
      // names that are not absolute, even when the working folder holds the file
      {KORVANGDAL_FILE_NAME, "Ошибка загрузки библиотеки. Имя файла \"" KORVANGDAL_FILE_NAME "\" не является полным путём"},
      {"./" KORVANGDAL_FILE_NAME,
       "Ошибка загрузки библиотеки. Имя файла \"./" KORVANGDAL_FILE_NAME "\" не является полным путём"},
      {"", "Ошибка загрузки библиотеки. Имя файла \"\" не является полным путём"},
  };
  // The working folder is a process-wide setting. The loop uses EXPECT only, so the restore after
  // it is always reached.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  // From here a relative name would point at a real library, yet the cases expect such names to be
  // rejected because they are not full paths.
  std::filesystem::current_path(StubFolder("full"));
  for (const TCase& c : cases) {
    TRef<TCoordinateSystemLibrary> library = MakeRef<TCoordinateSystemLibrary>(c.FileName);
    EXPECT_EQ(MessageOf<Exception>([&] { library->Initialize(""); }), c.Message);
    EXPECT_FALSE(library->Active()) << c.FileName;
    // nothing was left half bound: the same failure again
    EXPECT_EQ(MessageOf<Exception>([&] { library->Initialize(""); }), c.Message);
  }
  std::filesystem::current_path(workingFolder);
  TRef<TCoordinateSystemLibrary> library = MakeRef<TCoordinateSystemLibrary>(notALibrary);
  // Loading an existing non-library file raises EOSError, not the plain Exception, and its text
  // still names the file.
  EXPECT_THAT(MessageOf<EOSError>([&] { library->Initialize(""); }), HasSubstr(KORVANGDAL_FILE_NAME));
  EXPECT_FALSE(library->Active());
}

// A failed module initialisation raises ECoordinateSystemError. LiveTexts of 0 shows the error
// text the module handed out was given back, and the log shows that no FinalizeModule follows the
// failure.
TEST(CoordinateSystemLibrary, InitialisationErrorTextIsGivenBack) {
  TStubProbe probe("init_fails");
  TRef<TCoordinateSystemLibrary> library = Library("init_fails");
  EXPECT_THROW(library->Initialize(""), ECoordinateSystemError);
  EXPECT_EQ(probe.LiveTexts(), 0);
  EXPECT_EQ(probe.CallLog(), "InitializeModule();");
}

// Before Initialize, every query raises the same not-initialised message. The two Destroy calls
// instead just return false.
TEST(CoordinateSystemLibrary, EveryCallNeedsAnActiveLibrary) {
  TRef<TCoordinateSystemLibrary> library = Library("full");
  TCoordinateReferenceDef def;
  TCSPoint point;
  TCSRect rect;
  KgHandle handle = 0;
  TCoordinateReferenceList references;
  TCoordinateReferenceFormatList formats;
  TGeoFileInfo info;
  const std::function<void()> calls[] = {
      [&] { library->GetLastError(); },
      [&] { library->TryCreateCoordinateSystem("STUB", "a", handle); },
      [&] { library->TryGetCoordinateSystemDef(1000, def); },
      [&] { library->IsCoordinateSystemSame(1000, 1001); },
      [&] { library->TryCreateCoordinateTransformer(1000, 1001, "", handle); },
      [&] { library->TryTransformPoint(5000, point); },
      [&] { library->TryTransformPoints(5000, &point, nullptr, 1); },
      [&] { library->TryTransformRect(5000, rect); },
      [&] { library->TryInverseTransformRect(5000, rect); },
      [&] { library->TryLoadCoordinateSystems(references); },
      [&] { library->TryLoadCoordinateSystemFormats(formats); },
      [&] { library->TryGetGeofileInfo("a.tif", info); },
      [&] { library->TryExportCoordinateSystemTo(1000, "WKT", def); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(MessageOf<Exception>(call), "Модуль не проинициализирован");
  EXPECT_FALSE(library->DestroyCoordinateSystem(1000));
  EXPECT_FALSE(library->DestroyCoordinateTransformer(5000));
}

TEST(CoordinateSystemLibrary, SystemsAndTheirDefs) {
  TStubProbe probe("full");
  TRef<TCoordinateSystemLibrary> library = Library("full");
  library->Initialize("");
  KgHandle a = 0, b = 0, bad = 77;
  ASSERT_TRUE(library->TryCreateCoordinateSystem("STUB", "a", a));
  ASSERT_TRUE(library->TryCreateCoordinateSystem("STUB", "b", b));
  // A failed create resets the out handle to 0 even though it held 77. The library's last error
  // then carries code 4 and its message.
  EXPECT_FALSE(library->TryCreateCoordinateSystem("USER", "b", bad));
  EXPECT_EQ(bad, 0u);
  const TCoordinateSystemError error = library->GetLastError();
  EXPECT_EQ(error.Code, 4);
  EXPECT_EQ(error.Message, "Unsupported format");

  // The def is read back from the library, not from the request: parameters "a" yield caption
  // "Stub a", a projection, and the box 0 0 1000 1000.
  const TCoordinateReferenceDef def = library->GetCoordinateSystemDef(a);
  EXPECT_EQ(def.FCaption, "Stub a");
  EXPECT_EQ(def.FCSType, csProjection);
  EXPECT_EQ(def.FParameters, "a");
  EXPECT_TRUE(def.FBoundingBoxValid);
  EXPECT_EQ(def.FBoundingBox.ToString(), "0 0 1000 1000");
  EXPECT_FALSE(library->IsCoordinateSystemSame(a, b));
  EXPECT_TRUE(library->IsCoordinateSystemSame(b, b));
  // An unknown handle such as 999 raises ECoordinateSystemError with the library's own message.
  EXPECT_EQ(MessageOf<ECoordinateSystemError>([&] { library->IsCoordinateSystemSame(a, 999); }), "Unknown handle");
  EXPECT_EQ(MessageOf<ECoordinateSystemError>([&] { library->GetCoordinateSystemDef(999); }), "Unknown handle");
  // a failure with a code but no message raises with that empty message
  KgHandle silent = 0;
  ASSERT_TRUE(library->TryCreateCoordinateSystem("STUB", "nomessage", silent));
  EXPECT_EQ(MessageOf<ECoordinateSystemError>([&] { library->GetCoordinateSystemDef(silent); }), "");
  EXPECT_TRUE(library->DestroyCoordinateSystem(silent));

  TCoordinateReferenceDef exported;
  ASSERT_TRUE(library->TryExportCoordinateSystemTo(a, "WKT", exported));
  EXPECT_EQ(exported.FFormat, "WKT");
  EXPECT_EQ(exported.FParameters, "LOCAL_CS[\"a\"]");
  // A refused export leaves FFormat empty rather than keeping "WKT" from the successful export
  // above.
  EXPECT_FALSE(library->TryExportCoordinateSystemTo(a, "PROJ4", exported));
  EXPECT_EQ(exported.FFormat, "");

  // a text that is not JSON still goes back to the library
  KgHandle unreadable = 0;
  ASSERT_TRUE(library->TryCreateCoordinateSystem("STUB", "badinfo", unreadable));
  // The JSON parse failure surfaces as EQelSysJSONException, and the handle can still be destroyed
  // afterwards.
  EXPECT_THROW(library->GetCoordinateSystemDef(unreadable), EQelSysJSONException);
  EXPECT_TRUE(library->DestroyCoordinateSystem(unreadable));
  EXPECT_TRUE(library->DestroyCoordinateSystem(a));
  EXPECT_TRUE(library->DestroyCoordinateSystem(b));
  // Handle 0 is refused with false, not an exception.
  EXPECT_FALSE(library->DestroyCoordinateSystem(0));
  // Every text the library returned, the unparsable one included, was given back.
  EXPECT_EQ(probe.LiveTexts(), 0);
  // the caption the library receives is always empty
  EXPECT_THAT(probe.CallLog(), HasSubstr("CreateCoordinateSystem();CreateCoordinateSystem();"));
}

TEST(CoordinateSystemLibrary, FormatsAndPredefinedSystems) {
  TStubProbe probe("full");
  TRef<TCoordinateSystemLibrary> library = Library("full");
  library->Initialize("");
  TCoordinateReferenceFormatList formats;
  // The preloaded "OLD" entry is gone after loading, so loading replaces the list: 1 old entry
  // becomes exactly the library's 2.
  formats.Add(MakeRef<TCoordinateReferenceFormat>("OLD", "", "").Get());
  ASSERT_TRUE(library->TryLoadCoordinateSystemFormats(formats));
  ASSERT_EQ(formats.Count(), 2);
  EXPECT_EQ(formats.GetItem(0)->Name(), "STUB");
  EXPECT_EQ(formats.GetItem(0)->Caption(), "Заглушка");
  EXPECT_EQ(formats.GetItem(0)->Description(), "Canned answers");
  EXPECT_EQ(formats.GetItem(1)->Name(), "NODESC");
  // A format without a description reads as an empty string.
  EXPECT_EQ(formats.GetItem(1)->Description(), "");

  TCoordinateReferenceList references;
  ASSERT_TRUE(library->TryLoadCoordinateSystems(references));
  ASSERT_EQ(references.Count(), 2);
  EXPECT_EQ(references.GetItem(0)->Caption(), "Stub A");
  EXPECT_EQ(references.GetItem(1)->CSType(), csGeographical);
  // The second predefined system is geographical with swapped axes.
  EXPECT_TRUE(references.GetItem(1)->SwitchXY());
  EXPECT_EQ(probe.LiveTexts(), 0);
}

// A format answer that is not a JSON array fails an assertion inside the binding. The list stays
// empty and the text is still given back.
TEST(CoordinateSystemLibrary, FormatListMustBeAnArray) {
  TStubProbe probe("formats_not_array");
  TRef<TCoordinateSystemLibrary> library = Library("formats_not_array");
  library->Initialize("");
  TCoordinateReferenceFormatList formats;
  EXPECT_THAT(MessageOf<EAssertionFailed>([&] { library->TryLoadCoordinateSystemFormats(formats); }),
              ::testing::StartsWith("Assertion failure (DLLCoordinateSystemLibraries.cpp, line "));
  EXPECT_EQ(formats.Count(), 0);
  EXPECT_EQ(probe.LiveTexts(), 0);
}

// The variant fails without setting an error: the Try call returns false while the last error
// keeps code 0 and an empty message.
TEST(CoordinateSystemLibrary, FailureWithoutErrorCodeStillRaises) {
  TRef<TCoordinateSystemLibrary> library = Library("code_zero");
  library->Initialize("");
  TCoordinateReferenceFormatList formats;
  ASSERT_FALSE(library->TryLoadCoordinateSystemFormats(formats));
  const TCoordinateSystemError error = library->GetLastError();
  EXPECT_EQ(error.Code, 0);
  EXPECT_EQ(error.Message, "");
  // RaiseLastError still raises in that case, with a message built from the library's file name
  // and the code 0.
  EXPECT_EQ(MessageOf<ECoordinateSystemError>([&] { library->RaiseLastError(); }),
            "The library \"" + StubFile("code_zero") + "\" failed without an error message (code 0)");

  // a null list is an empty list
  TCoordinateReferenceList references;
  references.Add(MakeRef<TCoordinateReference>(CoordinateReferenceDefFromCaption("old")).Get());
  // The old "old" entry is removed, so 1 entry becomes 0.
  EXPECT_TRUE(library->TryLoadCoordinateSystems(references));
  EXPECT_EQ(references.Count(), 0);

  // without the optional exports
  EXPECT_FALSE(library->CanGetGeofileInfo());
  TGeoFileInfo info;
  // Without the geofile export the Try call returns false and explains why in the record. The
  // export call at 235 raises instead of returning false.
  EXPECT_FALSE(library->TryGetGeofileInfo("/data/ok.tif", info));
  EXPECT_EQ(info.ErrorMessage, "Method <GetGeoFileInfo> not found in libKorvanGdal.so.");
  TCoordinateReferenceDef def;
  EXPECT_EQ(MessageOf<Exception>([&] { library->TryExportCoordinateSystemTo(1000, "WKT", def); }),
            "Method <ExportCoordinateSystemTo> not found in libKorvanGdal.so.");
}

// Runs each file name against the "full" variant and then checks one complete answer.
TEST(CoordinateSystemLibrary, GeofileAnswers) {
  TStubProbe probe("full");
  TRef<TCoordinateSystemLibrary> library = Library("full");
  library->Initialize("");
  struct TCase {
    const char* FileName;
    bool Result;
    std::string Error;
  } cases[] = {
      {"/data/v2.tif", true, "Unsupported version of libKorvanGdal.so."},
      {"/data/bad.tif", true, "Cannot open file"},
      {"/data/nostatus.tif", true, "libKorvanGdal.so gave no status of the file"},
      // A failed call leaves the record cleared; the library's last error tells why.
      {"/data/fail.tif", false, ""},
  };
  for (const TCase& c : cases) {
    TGeoFileInfo info;
    info.DriverName = "stale";
    // Problems with the file itself still return true and are reported in ErrorMessage. Only a
    // failed library call returns false.
    EXPECT_EQ(library->TryGetGeofileInfo(c.FileName, info), c.Result) << c.FileName;
    EXPECT_EQ(info.ErrorMessage, c.Error);
    // DriverName was set to "stale" before each call and comes back empty in every case, so the
    // record is always reset first.
    EXPECT_EQ(info.DriverName, "") << c.FileName;
  }
  // The last error comes from "/data/fail.tif", the last failing case in the loop.
  EXPECT_EQ(library->GetLastError().Message, "Refused file name");

  TGeoFileInfo info;
  ASSERT_TRUE(library->TryGetGeofileInfo("/data/ok.tif", info));
  EXPECT_FALSE(info.IsError());
  EXPECT_EQ(info.DriverName, "GTiff");
  EXPECT_EQ(info.RasterSize.cx, 20);
  EXPECT_EQ(info.RasterSize.cy, 10);
  EXPECT_EQ(info.WKTCrs, "LOCAL_CS[\"a\",\n  UNIT[\"m\",1]]");
  EXPECT_EQ(info.PROJ4Crs, "+proj=x");
  EXPECT_EQ(info.AxisMapping, "1,2");
  EXPECT_EQ(info.Matrix.tx, 100);
  EXPECT_EQ(info.Matrix.ty, 200);
  EXPECT_EQ(info.Matrix.a11, 0.5);
  EXPECT_EQ(info.Matrix.a22, -0.5);
  EXPECT_TRUE(info.IsShiftScaleOnly());
  std::vector<std::string> lines;
  info.ToStrings(lines);
  EXPECT_EQ(lines[4], "Origin: 100 x 200");
  EXPECT_EQ(lines[5], "PixelSize: 0.5 x -0.5");

  // A geotransform answer that is too short fails an assertion in the binding rather than
  // returning false.
  EXPECT_THAT(MessageOf<EAssertionFailed>([&] { library->TryGetGeofileInfo("/data/shortgt.tif", info); }),
              ::testing::StartsWith("Assertion failure (DLLCoordinateSystemLibraries.cpp, line "));
  EXPECT_EQ(probe.LiveTexts(), 0);
}
