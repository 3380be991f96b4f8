// Any bytes as the index, the text file, a menu and the category file: every maintenance operation
// ends (done or with an error), leaves no journal or temporary behind; the rebuild either refuses
// an index that does not account for the database, changing nothing, or keeps one index record for
// each record it found, with every text range inside the new text file; after a salvage the index
// accounts for the database, so that a rebuild runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/locked_directory.h"
#include "db/database.h"
#include "db/journal.h"
#include "db/maintenance.h"
#include "db/recipe_record.h"
#include "fuzz_db_support.h"
#include "platform/file_ops.h"

using namespace plumo;

namespace {

void Populate(const std::string& dir, const uint8_t* data, size_t size) {
  fuzzing::Put(dir + db::kIndexFile, data, size);
  fuzzing::Put(dir + db::kTextFile, data, size / 2);
  fuzzing::Put(dir + db::kCategoryFile, data, size / 3);
  // A menu whose entries are the input's records after a real header.
  std::string menu(130, '\0');
  const char tag[] = "\x06" "2menu2";
  menu.replace(61, 7, tag, 7);
  menu.append(reinterpret_cast<const char*>(data), size);
  fuzzing::Put(dir + "A.MNU", reinterpret_cast<const uint8_t*>(menu.data()), menu.size());
  fuzzing::Put(dir + "B.MNU", data, size);  // a menu only when its bytes say so
}

std::string Get(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

void CheckClean(const std::string& dir) {
  for (const auto& name : platform::ListRegularFiles(dir)) {
    FUZZ_CHECK(name != db::kJournalFile);
    FUZZ_CHECK(!db::IsJournalTempName(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
  for (int op = 0; op < 7; ++op) {
    const std::string& dir = fuzzing::ScratchDir();
    Populate(dir, data, size);
    const std::string menu = dir + "A.MNU";
    const db::LockedDirectory locked(dir);
    db::MaintenanceResult r;
    switch (op) {
      case 0: r = db::AddCategoryToMenu(locked, name, menu); break;
      case 1: r = db::RemoveCategoryFromMenu(locked, name, menu); break;
      case 2: r = db::DeleteCategory(locked, name); break;
      case 3: r = db::RenameCategory(locked, name, "new " + name); break;
      case 4: r = db::DeleteMenuRecipes(locked, menu, true); break;
      case 5: {
        const int64_t records = static_cast<int64_t>(size / db::kRecordSize);
        const std::string before = Get(dir + db::kIndexFile) + Get(dir + db::kTextFile);
        r = db::RebuildDatabase(locked);
        if (r.refused) {
          FUZZ_CHECK(!r.ok());
          FUZZ_CHECK(Get(dir + db::kIndexFile) + Get(dir + db::kTextFile) == before);
          r = {};
          break;
        }
        FUZZ_CHECK(r.ok());
        FUZZ_CHECK(db::CountRecipes(dir) == records);
        const int64_t textSize = platform::FileSize(dir + db::kTextFile);
        int64_t previousKey = -1;
        for (const auto& rec : db::ReadIndex(dir)) {
          FUZZ_CHECK(rec.textOffset >= 0 && rec.textLength >= 0 && rec.textOffset + rec.textLength <= textSize);
          FUZZ_CHECK(rec.textOffset > previousKey);  // every recipe keeps a key of its own
          FUZZ_CHECK(rec.textOffset < textSize);     // and the next text appended gets another
          previousKey = rec.textOffset;
        }
        break;
      }
      default: {
        r = db::SalvageIndex(locked);
        FUZZ_CHECK(r.ok());
        db::MaintenanceSettings settings;
        settings.emptyIndexMeansAllDeleted = true;
        r = db::RebuildDatabase(locked, settings);
        FUZZ_CHECK(!r.refused);
      }
    }
    FUZZ_CHECK(r.ok());
    CheckClean(dir);
  }
  return 0;
}
