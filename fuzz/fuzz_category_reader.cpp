// Any bytes as PLUMO.CAT, and as a categories string: loading the list and splitting names
// neither crash nor break their promises.
#include <cstddef>
#include <cstdint>
#include <set>

#include "db/locked_directory.h"
#include "db/categories.h"
#include "db/database.h"
#include "db/database_check.h"
#include "fuzz_db_support.h"

using namespace plumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzing::ScratchDir();
  fuzzing::Put(dir + db::kCategoryFile, data, size);
  db::CategoryList list;
  db::LoadCategoryList(db::LockedDirectory(dir), list);
  std::set<std::string> unique(list.names.begin(), list.names.end());
  // The set drops repeated names, so equal sizes mean that the loaded list holds no duplicate.
  FUZZ_CHECK(unique.size() == list.names.size());
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  // Each name needs a line of its own, and the last may lack its newline: two names separated by
  // one newline are within the limit of 1 + 1.
  FUZZ_CHECK(list.names.size() <= lines + 1);
  for (const auto& n : list.names) FUZZ_CHECK(n.size() <= 255 && n.find('\n') == std::string::npos);
  db::CheckReport report = db::CheckDatabase(dir);
  // Odd contents may be reported as findings, but reading the files must succeed.
  FUZZ_CHECK(report.ioErrors.empty());

  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& name : db::SplitCategories(text)) {
    FUZZ_CHECK(!name.empty() && name.front() != ' ' && name.front() != ',');
    FUZZ_CHECK(name.find(',') == std::string::npos);
  }
  // Folding may change bytes but not their number.
  FUZZ_CHECK(db::FoldLower(text).size() == size);
  return 0;
}
