// Any bytes as PLUMO.IDX (and the rest as PLUMO.DRC): the readers, the title search, the insert,
// the category rebuild and the check neither crash nor break their promises.
#include <cstddef>
#include <cstdint>

#include "db/locked_directory.h"
#include "db/database.h"
#include "db/database_check.h"
#include "db/menu_file.h"
#include "fuzz_db_support.h"

using namespace plumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzing::ScratchDir();
  // The first two bytes say where the index ends and the texts begin.
  size_t split = size >= 2 ? (static_cast<size_t>(data[0]) << 8 | data[1]) : 0;
  if (size >= 2) {
    data += 2;
    size -= 2;
  }
  split = std::min(split, size);
  fuzzing::Put(dir + db::kIndexFile, data, split);
  fuzzing::Put(dir + db::kTextFile, data + split, size - split);

  const int32_t count = db::CountRecipes(dir);
  FUZZ_CHECK(count == static_cast<int32_t>(split / db::kRecordSize));
  auto index = db::ReadIndex(dir);
  FUZZ_CHECK(index.size() == static_cast<size_t>(count));
  for (const auto& r : index) {
    FUZZ_CHECK(r.title.size() <= 60 && r.categories.size() <= 60);
    for (const auto& line : db::ReadRecipeText(dir, r)) {
      FUZZ_CHECK(line.size() <= 255);
      FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
    }
    std::string bytes;
    FUZZ_CHECK(db::ReadRecipeBytes(dir, r, bytes));
    FUZZ_CHECK(bytes.size() <= size - split);
  }
  db::RecipeRecord one;
  FUZZ_CHECK(db::ReadIndexRecord(dir, count, one) == false);
  if (count > 0) FUZZ_CHECK(db::ReadIndexRecord(dir, count - 1, one) && one == index.back());

  std::string title = index.empty() ? std::string("Soup") : index[index.size() / 2].title;
  db::TitlePosition p = db::FindTitlePosition(dir, title);
  FUZZ_CHECK(p.position >= 0 && p.position <= count);
  if (p.duplicate) FUZZ_CHECK(index[static_cast<size_t>(p.position)].title == title);
  db::TitlePosition m = db::FindTitlePosition(index, title);
  FUZZ_CHECK(m.position >= 0 && m.position <= count);

  db::CheckReport report = db::CheckDatabase(dir);
  FUZZ_CHECK(report.recipes == count);
  FUZZ_CHECK(report.ioErrors.empty());

  const db::LockedDirectory locked(dir);
  FUZZ_CHECK(!db::RebuildCategoryFile(locked));
  db::CategoryList list;
  db::LoadCategoryList(locked, list);
  // A name holding CR or LF bytes splits into several lines, so names only get shorter.
  for (const auto& n : list.names) FUZZ_CHECK(n.size() <= 60);

  db::RecipeRecord added{"Added", "x", 0, 0};
  FUZZ_CHECK(!db::InsertIndexRecord(locked, added, p.position));
  FUZZ_CHECK(db::CountRecipes(dir) == count + 1);
  db::RecipeRecord back;
  FUZZ_CHECK(db::ReadIndexRecord(dir, p.position, back) && back == added);
  return 0;
}
