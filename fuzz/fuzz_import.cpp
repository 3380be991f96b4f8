// A whole import run on any bytes, in a temporary directory: the first byte picks the duplicate
// and invalid handling; the database is emptied before every input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/locked_directory.h"
#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/import_engine.h"

using namespace plumo::exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process and reused by each input.
  static std::string dir = [] {
    char tmpl[] = "/tmp/plumo-fuzz-import-XXXXXX";
    char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp") + "/";
  }();
  // The menu and the logs go too, so that the counts below come from this run alone. A file that
  // is not there is simply skipped.
  for (const char* name : {"PLUMO.IDX", "PLUMO.DRC", "PLUMO.CAT", "IMPORT.MNU", "DUPLICAT.TXT", "INVALID.TXT"})
    unlink((dir + name).c_str());
  const std::string input = dir + "in.txt";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  ImportSettings s = DefaultImportSettings(dir);
  s.importFile = input;
  const uint8_t mode = size > 0 ? data[0] : 0;
  // Six values cover every pair of settings: mode 4 gives duplicates 1 + 4 % 3 = 2 and invalid 1 +
  // (4 / 3) % 2 = 2.
  s.duplicates = static_cast<DuplicateHandling>(1 + mode % 3);
  s.invalid = static_cast<InvalidHandling>(1 + (mode / 3) % 2);
  ImportResult r = RunImport(plumo::db::LockedDirectory(dir), s);
  if (!r.failure.Text().empty()) std::abort();
  // Starting from nothing, the database and IMPORT.MNU must each hold exactly the recipes reported
  // as stored.
  if (plumo::db::CountRecipes(dir) != r.stored) std::abort();
  if (plumo::db::ReadMenuEntries(dir + "IMPORT.MNU").size() != static_cast<size_t>(r.stored)) std::abort();
  return 0;
}
