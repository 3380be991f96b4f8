// Any bytes as a menu file (and as the index): recognising, scanning, reading, updating and
// filtering menus neither crash nor break their promises.
#include <cstddef>
#include <cstdint>

#include "db/locked_directory.h"
#include "db/database.h"
#include "db/database_check.h"
#include "db/menu_file.h"
#include "fuzz_db_support.h"
#include "platform/file_ops.h"

using namespace plumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzing::ScratchDir();
  const std::string path = dir + "FUZZ.MNU";
  fuzzing::Put(path, data, size);
  fuzzing::Put(dir + db::kIndexFile, data, size);

  auto header = db::IsMenuFile(path);
  int menus = 0;
  db::ForEachMenuFile(dir, [&](const std::string& p, const db::MenuHeader& h) {
    ++menus;
    FUZZ_CHECK(h.name.size() <= 60 && h.tag == db::kMenuTag);
    FUZZ_CHECK(p == path);  // never the index, whatever its first record holds
  });
  FUZZ_CHECK(menus == (header ? 1 : 0));
  auto entries = db::ReadMenuEntries(path);
  FUZZ_CHECK(entries.size() == (size >= db::kRecordSize ? size / db::kRecordSize - 1 : 0));

  db::CheckReport report = db::CheckDatabase(dir);
  FUZZ_CHECK(report.ioErrors.empty());
  FUZZ_CHECK(report.menus == (header ? 1 : 0));  // the check never takes the index for a menu

  if (!entries.empty()) {
    const int32_t key = entries.front().textOffset;
    FUZZ_CHECK(!db::UpdateEntriesByKey(
        db::LockedDirectory(dir), key, [](db::RecipeRecord& r) { r.categories = "changed"; }, true));
    FUZZ_CHECK(platform::FileSize(path) == static_cast<int64_t>(size));
    for (const auto& e : db::ReadMenuEntries(path))
      if (header && e.textOffset == key) FUZZ_CHECK(e.categories == "changed");
  }
  // A file filtered by itself keeps no entry but its headers.
  FUZZ_CHECK(!db::FilterMenuFile(db::LockedDirectory(dir), path, path));
  for (const auto& e : db::ReadMenuEntries(path)) FUZZ_CHECK(e.categories == db::kMenuTag);
  return 0;
}
