#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

#include "Libraries/Controls/PrivateProfiles.h"

namespace {

std::string ReadAll(const std::string& aFileName) {
  std::ifstream file(aFileName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A write replaces its key's line in place, adds a missing key to its section and a missing section at the
// end; nothing else of the file changes.
TEST(PrivateProfilesTest, AWriteChangesOnlyTheLineOfItsKey) {
  QTemporaryDir folder;
  const std::string profile = folder.filePath(QStringLiteral("host.INI")).toStdString();
  std::ofstream(profile, std::ios::binary) << "[TFoo]\r\nArea = old.html\r\nComma=a,b.html\r\n[TBar]\r\nX=1\r\n";
  WritePrivateProfileText(profile, "tfoo", "AREA", "new.html");
  WritePrivateProfileText(profile, "TBar", "Y", "#12 popups.txt");
  WritePrivateProfileText(profile, "Forms", "Form(2)", "caption.html");
  EXPECT_EQ(ReadAll(profile), "[TFoo]\r\nAREA=new.html\r\nComma=a,b.html\r\n[TBar]\r\nX=1\r\nY=#12 popups.txt\r\n"
                              "[Forms]\r\nForm(2)=caption.html\r\n");
  EXPECT_EQ(GetPrivateProfileText(profile, "TFOO", "area", 256), "new.html");
  EXPECT_EQ(GetPrivateProfileText(profile, "Forms", "Form(2)", 256), "caption.html");
  EXPECT_EQ(GetPrivateProfileText(profile, "TBar", "Y", 3), "#12");
  EXPECT_EQ(GetPrivateProfileText(folder.filePath(QStringLiteral("none.INI")).toStdString(), "TFoo", "Area", 256), "");
}

} // namespace
