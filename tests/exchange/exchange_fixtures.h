#pragma once
// Shared pieces of the exchange tests: temporary directories, whole-file helpers, and a literal
// implementation of the import run (character-by-character line reader, per-recipe title search
// on the file and a rewrite of the index for every stored recipe), against which the fast engine
// is checked byte for byte.
#include <cstdio>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/menu_file.h"
#include "exchange/import_engine.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/locked.h"

namespace plumo::exchange::testing {

using TempDir = test_support::TaggedTempDir<"exchange">;

using test_support::Exists;
using test_support::Spawn;
using test_support::Wait;
using test_support::WriteFile;
using ToolRun = test_support::ProgramRun;

// A file's bytes, "<missing>" when it cannot be opened.
inline std::string ReadFile(const std::string& path) { return test_support::ReadFileOr(path, "<missing>"); }

// Runs a program to its end and collects what it printed.
inline ToolRun RunTool(const std::vector<std::string>& args) { return test_support::RunProgram(args); }

// The designed line reader, one character at a time, with lone LF ending a line as CR does.
inline std::vector<std::string> LiteralLines(const std::string& d) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < d.size() && d[i] != 26) {
    std::string line;
    while (i < d.size() && d[i] != '\r' && d[i] != '\n' && d[i] != 26) {
      if (line.size() < 255) line += d[i];
      ++i;
    }
    out.push_back(line);
    if (i < d.size() && d[i] == '\r') {
      ++i;
      if (i < d.size() && d[i] == '\n') ++i;
    } else if (i < d.size() && d[i] == '\n') {
      ++i;
    } else {
      break;  // end of the file or Ctrl-Z
    }
  }
  return out;
}

inline bool LiteralEndLine(const std::string& line) {
  if (line.size() < 5) return false;
  if (line.compare(0, 5, "-----") != 0 && line.compare(0, 5, "MMMMM") != 0) return false;
  for (size_t k = 5; k < line.size(); ++k)
    if (line[k] == '-' || line[k] == ' ') return false;
  return true;
}

inline void LiteralAppendBlock(const std::string& path, const std::vector<std::string>& lines) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  for (const auto& l : lines) {
    std::fwrite(l.data(), 1, l.size(), f);
    std::fwrite("\r\n", 1, 2, f);
  }
  std::fclose(f);
}

// The import run exactly as designed: the index is searched on the file and rewritten through
// "T PLUMO.IDX" for every stored recipe; each log block is appended by opening the log.
inline void LiteralImport(const std::string& dir, const ImportSettings& s) {
  const bool testDuplicates = s.duplicates != DuplicateHandling::Import;
  const bool logDuplicates = s.duplicates == DuplicateHandling::Log;
  const bool logInvalid = s.invalid == InvalidHandling::Log;
  db::EnsureIndexExists(test_support::Locked(dir));
  { FILE* f = std::fopen((dir + db::kTextFile).c_str(), "ab"); if (f) std::fclose(f); }
  std::vector<std::string> lines = LiteralLines(ReadFile(s.importFile));
  const std::string menu = dir + db::kImportMenuFile;
  db::CreateMenuFile(test_support::LockedFor(menu), menu, db::kImportMenuName);
  size_t next = 0;
  while (next < lines.size()) {
    std::vector<std::string> block;
    bool haveTitle = false, haveCategories = false, haveBody = false;
    std::string title, categories;
    size_t startMark = 0, endMark = 0;
    while (next < lines.size()) {
      const std::string& line = lines[next++];
      block.push_back(line);
      size_t p;
      if (!haveTitle && (p = line.find("Title:")) != std::string::npos) {
        haveTitle = true;
        title = p + 7 < line.size() ? line.substr(p + 7, 60) : "";
      } else if (!haveCategories && (p = line.find("Categories:")) != std::string::npos) {
        haveCategories = true;
        categories = p + 12 < line.size() ? line.substr(p + 12, 60) : "";
      } else if (LiteralEndLine(line)) {
        endMark = block.size();
        break;
      } else if (!haveBody && haveTitle && haveCategories) {
        haveBody = true;
        startMark = block.size();
      }
    }
    if (haveTitle && haveCategories && haveBody) {
      db::TitlePosition found = db::FindTitlePosition(dir, title);
      if (!testDuplicates || !found.duplicate) {
        std::vector<std::string> text;
        size_t last = endMark ? endMark - 1 : block.size();
        for (size_t k = startMark - 1; k < last; ++k) {
          std::string t = block[k];
          if (!t.empty() && t[0] == ' ') t.erase(0, 1);
          if (k + 1 != startMark && !t.empty() && t[0] == ' ') t.erase(0, 1);
          text.push_back(t);
        }
        db::TextPlace place = db::AppendRecipeText(test_support::Locked(dir), text);
        db::RecipeRecord rec{title, categories, place.textOffset, place.textLength};
        db::InsertIndexRecord(test_support::Locked(dir), rec, found.position);
        db::AppendMenuEntry(test_support::LockedFor(menu), menu, rec);
      } else if (logDuplicates) {
        LiteralAppendBlock(s.duplicateLog, block);
      }
    } else if (logInvalid) {
      LiteralAppendBlock(s.invalidLog, block);
    }
  }
  db::RebuildCategoryFile(test_support::Locked(dir));
}

}  // namespace plumo::exchange::testing
