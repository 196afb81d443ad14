// The wizard's run and its saved logs: how a run ends, and the bytes of a log file.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QProgressBar>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include "Libraries/QelLib/foundation/TextLines.h"
#include "platform/text/CodePages.h"
#include "shell/wizard/ImportForms.h"
#include "tests/support/HostTestSupport.h"

namespace {

const std::string kData = QEL_TEST_DATA_DIR;
// Two small plans with coordinates, far apart, each with one parcel without geometry.
const std::string kWest = kData + "/shell/wizard/PlanWest.xml";
const std::string kEast = kData + "/shell/wizard/PlanEast.xml";

std::string ReadBytes(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh host with one map in its project, a wizard bound to it, and the log folder in a scratch place.
class ImportRunLogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FScratch.isValid());
    qputenv("XDG_CONFIG_HOME", FScratch.filePath(QStringLiteral("config")).toUtf8());
    Host = BuildTestHost(StdStr(FScratch.filePath(QStringLiteral("host.gpkg"))));
    Host.App->SetHostFolder(QEL_HOST_FOLDER);
    FBeforeBox = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int) {
      Boxes.push_back(aText);
      return int(IDOK);
    });
    Form = std::make_unique<TImportForm>();
    Form->Init(Host.App.Get(), CoordinateReferenceDefFromCaption("Местная"));
  }
  void TearDown() override {
    Form.reset();
    SetAppMessageBoxHandler(std::move(FBeforeBox));
    Host = TTestHost();
  }

  QTemporaryDir FScratch;
  TTestHost Host;
  std::unique_ptr<TImportForm> Form;
  std::vector<std::string> Boxes;
  TAppMessageBoxHandler FBeforeBox;
};

// Follows a run quietly; raises an object that is no exception when row ThrowAt begins.
struct TRaisingObserver : TImportRunObserver {
  int ThrowAt = -1;
  void LineAdded(const std::string&, TLogLineKind) override {}
  void FileStarted(int anIndex, int, const std::string&) override {
    if (anIndex == ThrowAt) throw 42;
  }
  void FileProgress(int64_t) override {}
  void FileEnded(TListedFileOutcome, const std::string&, int64_t) override {}
  void LogSaved(const std::string&) override {}
  bool StopRequested() override { return false; }
};

// Something raised that is no exception passes on and ends the run, as any failure does after the
// logs are saved and the controls enabled; no closing lines follow.
TEST_F(ImportRunLogsTest, AnObjectThatIsNoExceptionEndsTheRunAfterItsLogsAreSaved) {
  TRaisingObserver observer;
  observer.ThrowAt = 1;
  int raised = 0;
  try {
    Form->ImportWithoutWindow({kWest, kEast}, TImportForm::meNewForEachFile, nullptr, std::nullopt, observer);
  } catch (int anObject) {
    raised = anObject;
  }
  EXPECT_EQ(raised, 42);
  EXPECT_FALSE(Form->Processed());
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
  EXPECT_EQ(Form->ProgressBar->value(), 0);
  // The first file's lines are saved: the log and the warnings of its parcel without geometry.
  ASSERT_EQ(Form->SavedLogFiles().size(), 2u);
  const std::string log = StoredTextToUtf8(ReadBytes(Form->SavedLogFiles()[0]));
  EXPECT_NE(log.find("PlanWest.xml  файл импортирован"), std::string::npos) << log;
  EXPECT_EQ(log.find("PlanEast.xml"), std::string::npos) << log;
  EXPECT_NE(StoredTextToUtf8(ReadBytes(Form->SavedLogFiles()[1])).find("PlanWest.xml"), std::string::npos);
  for (size_t i = 0; i < Form->Log().size(); ++i)
    EXPECT_EQ(Form->Log()[i].find("Процесс импорта завершен"), std::string::npos) << Form->Log()[i];
}

// A log in UTF-8 (a line holds a character code page 1251 lacks) long enough to be written in several
// pieces has its byte-order mark once, at its start, and reads back as its lines.
TEST_F(ImportRunLogsTest, AUtf8LogOfManyPiecesHasItsMarkOnceAtItsStart) {
  TTextLines lines;
  std::string expected;
  for (int i = 0; i < 80000; ++i) {
    const std::string line = "\t77:01:1000000:" + std::to_string(i + 1);
    lines.push_back(line);
    expected.append(line).append("\r\n");
  }
  // Past the first piece, so that the encoding is chosen for the whole before anything is written.
  const std::string last = "\tУчасток в урочище Ωмега";
  lines.push_back(last);
  expected.append(last).append("\r\n");
  const std::string path = Form->SaveLogList(lines, "ParvekWarnings");
  const std::string bytes = ReadBytes(path);
  const std::string mark = "\xEF\xBB\xBF";
  ASSERT_GT(bytes.size(), 3u << 19) << "fewer than two pieces";
  EXPECT_EQ(bytes.rfind(mark, 0), 0u);
  EXPECT_EQ(bytes.find(mark, 1), std::string::npos);
  EXPECT_EQ(bytes.size(), mark.size() + expected.size());
  // Compared whole, not printed: a failure's diff of two megabytes of lines would take gigabytes.
  EXPECT_TRUE(StoredTextToUtf8(bytes) == expected);
}

} // namespace
