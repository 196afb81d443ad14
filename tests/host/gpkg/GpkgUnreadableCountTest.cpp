// The warning of many geometries of one table that cannot be read counts them in words as Russian does
// after a number.

#include "tests/host/GpkgPublicationFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using GpkgUnreadableCount = GpkgPublication;

// Each case spoils a different number of objects in a fresh layer and expects a single warning in
// which that number is followed by its word. 11, 111 and 112 take "объектов" while 101 takes
// "объекта", so the word follows the last two digits and not the last digit alone.
TEST_F(GpkgUnreadableCount, TheNumberOfObjectsIsFollowedByItsWord) {
  const std::pair<int, const char*> cases[] = {
      {11, "11 объектов"}, {101, "101 объекта"}, {111, "111 объектов"}, {112, "112 объектов"}};
  for (const auto& [unreadable, words] : cases) {
    SCOPED_TRACE(unreadable);
    UseLayer("Участки " + std::to_string(unreadable));
    std::vector<TRef<IKorvanMapObject>> placed;
    // One object more than are spoiled. placed[0] stays readable and is reshaped after the
    // spoiling, so the second commit writes the layer and produces the warning taken below.
    for (int i = 0; i < unreadable + 1; ++i) placed.push_back(Add(i * 20, 0, i * 20 + 10, 10));
    FObjects->Commit();
    // Every object but the first.
    std::string fids, ids;
    for (int i = 1; i <= unreadable; ++i) fids += (fids.empty() ? "" : ", ") + Fid(*placed[i]);
    // The warning names only the first five spoiled objects. Every case spoils at least 11, so
    // this list is always shorter than the spoiled set.
    for (int i = 1; i <= 5; ++i) ids += (ids.empty() ? "" : ", ") + placed[i]->Id();
    Elsewhere("UPDATE " + ObjectTable() + " SET geom = zeroblob(60) WHERE fid IN (" + fids + ")", false);
    Reshape(*placed[0], 0, 5, 10, 15);
    FObjects->Commit();
    EXPECT_EQ(Db->TakeWarnings(),
              std::vector<std::string>{"Геометрии " + std::string(words) + " в таблице " + ObjectTable() +
                                       " не читаются как геометрия GeoPackage (первые: " + ids +
                                       "): объекты не учтены в охвате и пространственном индексе \"" + FView +
                                       "\""});
  }
}

} // namespace
