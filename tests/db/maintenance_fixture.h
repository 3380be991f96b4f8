#pragma once
// Test fixtures for the maintenance operations: a temporary program directory, a generator of
// databases with the awkward cases the operations meet (duplicate keys in a menu, menu entries
// without an index record, two index records with one key, empty texts, stale copies, odd separators, nearly full categories strings, dead text,
// a partial trailing record, a left-over "3menu3" file), and whole-directory snapshots.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/recipe_record.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace plumo::db::testing_support {

using TempDir = test_support::TaggedTempDir<"maint">;

using test_support::ReadFile;
using test_support::WriteFile;

inline std::string RecordString(const RecipeRecord& r) {
  RecordBytes b = r.Bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

inline std::string MenuHeader(const std::string& name, const std::string& tag = "2menu2") {
  return RecordString(RecipeRecord{name, tag, 0, 0});
}

inline std::vector<RecipeRecord> Records(const std::string& bytes, size_t first = 0) {
  std::vector<RecipeRecord> out;
  for (size_t i = first; i < bytes.size() / kRecordSize; ++i)
    out.push_back(RecipeRecord::Parse(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kRecordSize));
  return out;
}

inline std::string Join(const std::vector<RecipeRecord>& records) {
  std::string s;
  for (const auto& r : records) s += RecordString(r);
  return s;
}

// Every file of the directory but the lock and the undo folder (its own tests look at it),
// name -> bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name == "PLUMO.LCK" || name == "PLUMO.UND") continue;
    files[name] = ReadFile(e.path().string());
  }
  return files;
}

inline void CopyDir(const std::string& from, const std::string& to) {
  for (const auto& [name, bytes] : Snapshot(from)) WriteFile(to + name, bytes);
}

struct GenOptions {
  int recipes = 120;
  int menus = 4;
  int entriesPerMenu = 40;
  // Menu entries without an index record and two index records with one key: the shapes that a
  // rebuild refuses (the index does not account for the database), so a rebuild case goes without.
  bool strays = true;
  // Index records and menu entries with bytes after a title or categories value that are not
  // zeros: records that an edit writes back in their normal form.
  bool undefinedBytes = false;
  // Index records and menu entries whose categories length byte is above 60 (a damaged record:
  // a reader takes the first 60 characters).
  bool longLengthBytes = false;
};

// Sets the categories length byte of some records of a file of records (from `first` on) to
// values above 60, over categories bytes that hold names.
inline void DamageCategoryLengths(std::string& records, size_t first, unsigned seed) {
  static const uint8_t kLengths[] = {61, 62, 100, 200, 255};
  size_t damaged = 0;
  for (size_t at = first * 130 + 130 * (seed % 3); at + 130 <= records.size(); at += 130 * 5) {
    const auto n = static_cast<uint8_t>(records[at + 61]);
    // Names up to the 60th character, so that what a reader sees still holds the record's names.
    for (size_t i = n; n > 0 && i < 60; ++i) records[at + 62 + i] = ", Beef, pie"[i % 11];
    records[at + 61] = static_cast<char>(kLengths[damaged++ % 5]);
  }
}

// Puts non-zero bytes after the values of some records of a file of records (from `first` on).
inline void SpoilRecordTails(std::string& records, size_t first, unsigned seed) {
  size_t spoiled = 0;
  for (size_t at = first * 130 + 130 * (seed % 5); at + 130 <= records.size(); at += 130 * 7) {
    for (size_t field : {size_t{0}, size_t{61}}) {
      const auto n = static_cast<uint8_t>(records[at + field]);
      if (n < 58) records[at + field + 1 + n + (spoiled % 3)] = static_cast<char>(0x41 + spoiled % 26);
    }
    ++spoiled;
  }
}

// A database of the shapes the operations meet, from a seed.
inline void GenerateDatabase(const std::string& dir, unsigned seed, const GenOptions& opt = {}) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> names = {"beef", "Beef", "BEEF", "main dish", "Main Dish", "pie", "Pie ",
                                          "soup", "cakes", "1-2-3", "ox", "Ox tail", "veg"};
  const std::vector<std::string> words = {"Apple", "apple", "Beef", "Zucchini", "Stew", "Pie", "Soup", "Bread"};
  std::string drc;
  std::vector<RecipeRecord> index;
  for (int i = 0; i < opt.recipes; ++i) {
    if (pick(4) == 0) drc += "dead text of an edited recipe\r\n";  // bytes nothing refers to
    RecipeRecord r;
    // Two statements: the order of two calls in one expression is unspecified, and g++ and clang
    // would then build different databases from one seed.
    r.title = words[pick(words.size())];
    r.title += " " + words[pick(words.size())];
    if (pick(3) == 0) r.title += " " + std::to_string(pick(5));
    int n = pick(4);
    for (int k = 0; k < n; ++k) {
      if (k) r.categories += pick(6) == 0 ? " ,, " : ", ";
      r.categories += names[pick(names.size())];
    }
    if (pick(15) == 0) r.categories = std::string(55, 'x') + ", Beef";  // nearly full
    if (pick(20) == 0) r.categories = "  ,Main dish,,pie";
    std::string text;
    int lines = 1 + pick(4);
    if (i % 13 == 5) lines = 0;  // an empty text
    for (int l = 0; l < lines; ++l) text += "line " + std::to_string(i) + "." + std::to_string(l) + "\r\n";
    r.textOffset = static_cast<int32_t>(drc.size());
    r.textLength = static_cast<int32_t>(text.size());
    drc += text.empty() ? "\r\n" : text;  // an empty text is stored as a dead CR LF
    index.push_back(r);
    if (pick(30) == 0 && opt.strays) {  // a second record with the same key: lookups take the first
      r.categories = "Copy";
      index.push_back(r);
    }
  }
  std::stable_sort(index.begin(), index.end(),
                   [](const RecipeRecord& a, const RecipeRecord& b) { return a.title < b.title; });
  // A rare category on a few records, so that some changes touch one record in many.
  for (size_t i = 3; i < index.size(); i += 47) index[i].categories = "Rare, " + index[i].categories.substr(0, 40);
  WriteFile(dir + "PLUMO.DRC", drc);
  std::string indexBytes = Join(index);
  if (opt.undefinedBytes) SpoilRecordTails(indexBytes, 0, seed);
  if (opt.longLengthBytes) DamageCategoryLengths(indexBytes, 0, seed);
  WriteFile(dir + "PLUMO.IDX", indexBytes);
  for (int m = 0; m < opt.menus; ++m) {
    std::string menu = MenuHeader("menu " + std::to_string(m));
    for (int e = 0; e < opt.entriesPerMenu; ++e) {
      RecipeRecord r = index[pick(index.size())];
      if (pick(8) == 0) r.categories = "Stale copy";
      if (pick(25) == 0 && opt.strays) r.textOffset = 999999 + e;  // its recipe left the index by other means
      menu += RecordString(r);
      if (pick(10) == 0) menu += RecordString(r);  // listed twice
    }
    if (opt.undefinedBytes) SpoilRecordTails(menu, 1, seed + static_cast<unsigned>(m));
    if (opt.longLengthBytes) DamageCategoryLengths(menu, 1, seed + static_cast<unsigned>(m));
    if (m == 1) menu += "partial";  // a trailing partial record is not an entry
    WriteFile(dir + "MENU" + std::to_string(m) + ".MNU", menu);
  }
  // A menu of a few recipes, two of them close together in the index.
  WriteFile(dir + "FEW.MNU", MenuHeader("few") + Join({index[3], index[5], index[index.size() - 2], index[3]}));
  WriteFile(dir + "LEFTOVER.MNU", MenuHeader("half rebuilt", "3menu3") + RecordString(index[0]));
  WriteFile(dir + "NOTES.TXT", "not a menu\r\n");
  WriteFile(dir + "PLUMO.CAT", "veg\r\nsoup\npie \r\nmain dish\r\nbeef\r\nbeef\r\n");
}

}  // namespace plumo::db::testing_support
