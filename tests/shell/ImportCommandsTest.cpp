// How far the import without a window tells a file is read: from the places of the descriptors this
// process holds open on it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "shell/ImportCommands.h"

namespace {

// A plan's readers hold the file open at places of their own: the item readers, which the writing
// follows, lie between the one a block ahead and the one at the header by the end. The share told is the
// lower middle place, theirs, however far apart the others are.
TEST(OpenFileShareRead, TheLowerMiddleOfTheReadersPlaces) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath(QStringLiteral("plan.xml")).toStdString();
  std::ofstream(path) << std::string(1000, 'x');
  const struct {
    std::vector<off_t> Places;
    int32_t Share;
  } cases[] = {
      {{}, -1},
      {{250}, 250},
      {{100, 900}, 100},
      {{900, 100, 500}, 500},
      {{990, 40, 60, 700}, 60},
      {{1000, 0, 20, 980, 30, 990}, 30},
  };
  for (const auto& c : cases) {
    std::vector<int> handles;
    for (const off_t place : c.Places) {
      handles.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_GE(handles.back(), 0);
      ASSERT_EQ(::lseek(handles.back(), place, SEEK_SET), place);
    }
    EXPECT_EQ(OpenFileShareRead(path), c.Share) << c.Places.size() << " readers";
    for (const int handle : handles)
      ::close(handle);
  }
}

} // namespace
