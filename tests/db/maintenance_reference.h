/*
 * Carries out category edits, recipe deletion and the rebuild on the files of one directory with
 * plain stdio calls, one record of kRecordSize bytes at a time. Category edits end in EditInPlace,
 * which parses a record, lets a callback change it and writes it back where it was. Deletion and
 * rebuild write temporaries instead and put them in place through ReplaceFile. The functions share
 * nothing but the files, so the order of the steps decides which version of a file the next one
 * reads. Directory strings must end in a separator, because file names are appended directly.
 */
#pragma once
// Literal implementations of the designed maintenance algorithms, record by record through the
// files, exactly in the designed order: one directory scan per menu entry, the drop menu re-read
// for every record tested, the old index searched from its start for every menu entry. Slow on
// purpose; the fast operations must leave byte-identical files.
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "db/categories.h"
#include "db/recipe_record.h"
#include "platform/file_ops.h"

namespace plumo::db::reference {

// The categories-string edits, walking the string by 1-based positions.

// The 1-based position where `name` starts among the names of `categories`; 0 when absent.
inline size_t FindName(const std::string& categories, const std::string& name) {
  // Only the categories are folded; `name` is compared as given and must already be in lower case
  // to be found.
  std::string folded = categories;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const size_t len = folded.size();
  auto at = [&](size_t i) { return folded[i - 1]; };
  // In "Beef, Main dish" the name "main dish" is found at 7. A name ends only at a comma, so
  // spaces inside it belong to it, and "dish" alone does not match.
  size_t i = 1;
  while (i <= len) {
    while (i <= len && (at(i) == ' ' || at(i) == ',')) ++i;
    if (i > len) break;
    const size_t start = i;
    while (i <= len && at(i) != ',') ++i;
    if (folded.substr(start - 1, i - start) == name) return start;
  }
  return 0;
}

// The names of a categories string folded to lower case, by the category syntax.
inline std::vector<std::string> FoldedNames(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  std::vector<std::string> names;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ',') ++i;
    // After trailing separators the scan stops at the end with nothing read, and this test keeps
    // an empty name out of the list.
    if (i > start) names.push_back(s.substr(start, i - start));
  }
  return names;
}

// Cuts the name of length k at the 1-based position p, with the separators after it. From "Beef,
// Main dish", p = 1 and k = 4 move e from 5 to 7 and leave "Main dish". Cutting the last name
// leaves "Beef, ", which the final loop trims to "Beef".
inline void CutName(std::string& s, size_t p, size_t k) {
  size_t e = p + k;  // first position after the name
  while (e <= s.size() && (s[e - 1] == ' ' || s[e - 1] == ',')) ++e;
  s.erase(p - 1, e - p);
  while (!s.empty() && (s.back() == ',' || s.back() == ' ')) s.erase(s.size() - 1);
}

inline void AppendName(std::string& s, const std::string& name) {
  std::string raised = name;
  if (!raised.empty() && raised[0] >= 'a' && raised[0] <= 'z') raised[0] = static_cast<char>(raised[0] - 32);
  s = s.empty() ? raised : s + ", " + raised;
  // The cut at 60 may fall inside the new name: 58 characters plus ", Soup" make 64, and only ",
  // S" or less of a name may remain.
  if (s.size() > 60) s = s.substr(0, 60);
}

inline void AddCategoryName(RecipeRecord& r, const std::string& name) {
  if (FindName(r.categories, name) == 0) AppendName(r.categories, name);
}

inline void RemoveCategoryName(RecipeRecord& r, const std::string& name) {
  if (size_t p = FindName(r.categories, name)) CutName(r.categories, p, name.size());
}

inline void RenameCategoryName(RecipeRecord& r, const std::string& oldName, const std::string& newName) {
  size_t p = FindName(r.categories, oldName);
  // A record without the old name must not get the new one appended.
  if (p == 0) return;
  CutName(r.categories, p, oldName.size());
  AppendName(r.categories, newName);
}

// A line of a text file, every byte of it (a name may hold NUL bytes), then CR LF.
inline void WriteLine(FILE* f, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fwrite("\r\n", 1, 2, f);
}

// The division drops an incomplete record at the end. The file position is left at the end, so the
// read and write helpers seek for themselves.
inline long RecordCount(FILE* f) {
  std::fseek(f, 0, SEEK_END);
  return std::ftell(f) / kRecordSize;
}

inline bool ReadRecord(FILE* f, long i, uint8_t* out) {
  std::fseek(f, i * kRecordSize, SEEK_SET);
  return std::fread(out, 1, kRecordSize, f) == static_cast<size_t>(kRecordSize);
}

// The seek is needed for more than the position: on a stream opened for update, C requires one
// between a read and a following write.
inline void WriteRecord(FILE* f, long i, const uint8_t* bytes) {
  std::fseek(f, i * kRecordSize, SEEK_SET);
  std::fwrite(bytes, 1, kRecordSize, f);
}

inline bool TagIs(const uint8_t* rec, const char* tag) { return RecordCategories(rec) == std::string_view(tag); }

// A menu is known by the tag in the categories field of its first record; a file shorter than one
// record is none. The leading slash in the names below makes them match a whole file name only.
inline bool IsMenu(const std::string& path, const char* tag = "2menu2") {
  // The database files are never menus, as every other scan of the program has it.
  for (const char* name : {"/PLUMO.IDX", "/PLUMO.DRC", "/PLUMO.CAT"})
    if (path.size() >= std::strlen(name) && path.compare(path.size() - std::strlen(name), std::string::npos, name) == 0)
      return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t rec[kRecordSize];
  bool menu = ReadRecord(f, 0, rec) && TagIs(rec, tag);
  std::fclose(f);
  return menu;
}

inline void ForEachMenuFile(const std::string& dir, const std::function<void(const std::string& path)>& action,
                            const char* tag = "2menu2") {
  // The tag is read just before the action, so a file that an earlier action has retagged is
  // judged by its new tag.
  for (const auto& name : platform::ListRegularFiles(dir))
    if (IsMenu(dir + name, tag)) action(dir + name);
}

// Every record from `first` on: apply, write back in place.
inline void EditInPlace(const std::string& path, long first, const std::function<bool(RecipeRecord&)>& edit) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return;
  long n = RecordCount(f);
  for (long i = first; i < n; ++i) {
    uint8_t rec[kRecordSize];
    ReadRecord(f, i, rec);
    RecipeRecord r = RecipeRecord::Parse(rec);
    // Returning false leaves the record's bytes alone. Returning true writes it back in serialized
    // form, even when no field has changed.
    if (!edit(r)) continue;
    r.Serialize(rec);
    WriteRecord(f, i, rec);
  }
  std::fclose(f);
}

inline void UpdateEntriesByKey(const std::string& dir, int32_t key, const std::function<void(RecipeRecord&)>& change) {
  for (const auto& name : platform::ListRegularFiles(dir)) {
    std::string path = dir + name;
    // The index has records from 0 on, whereas record 0 of a menu is its header, whose key must
    // not be compared.
    long first = name == "PLUMO.IDX" ? 0 : 1;
    if (first == 1 && !IsMenu(path)) continue;
    EditInPlace(path, first, [&](RecipeRecord& r) {
      if (r.textOffset != key) return false;
      change(r);
      return true;
    });
  }
}

// The menu must exist. The change runs once per entry, so twice on a recipe listed twice. It edits
// categories and never keys, so rereading the menu still finds the right recipes.
inline void EditMenuRecipes(const std::string& dir, const std::string& menuPath,
                            const std::function<void(RecipeRecord&)>& change) {
  FILE* menu = std::fopen(menuPath.c_str(), "rb");
  long all = RecordCount(menu) - 1;
  for (long i = 1; i <= all; ++i) {
    uint8_t rec[kRecordSize];
    ReadRecord(menu, i, rec);  // read again from the file, which the scans change meanwhile
    UpdateEntriesByKey(dir, RecordKey(rec), change);
  }
  std::fclose(menu);
}

inline void AddCategoryToMenu(const std::string& dir, const std::string& category, const std::string& menuPath) {
  // The qualified name switches off argument-dependent lookup, which would also search plumo::db
  // because of RecipeRecord and might find a function of the same name there.
  EditMenuRecipes(dir, menuPath, [&](RecipeRecord& r) { reference::AddCategoryName(r, category); });
}

inline void RemoveCategoryFromMenu(const std::string& dir, const std::string& category, const std::string& menuPath) {
  EditMenuRecipes(dir, menuPath, [&](RecipeRecord& r) { reference::RemoveCategoryName(r, category); });
}

inline std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t lf = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, (lf == std::string::npos ? bytes.size() : lf) - pos);
    // CR is dropped only in front of LF: "a\r\nb\r" gives "a" and "b\r". A file that ends in LF
    // yields no empty last line.
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    lines.push_back(line);
    pos = lf == std::string::npos ? bytes.size() : lf + 1;
  }
  return lines;
}

inline void ReplaceFile(const std::string& temp, const std::string& target) {
  // Whether rename() replaces an existing target depends on the platform, so the target is removed
  // first.
  std::remove(target.c_str());
  std::rename(temp.c_str(), target.c_str());
}

// Collects names from the index only, so a name found just in a menu entry is lost. Without an
// index the file is written empty.
inline void RebuildCategoryFile(const std::string& dir) {
  std::list<std::string> names;
  FILE* idx = std::fopen((dir + "PLUMO.IDX").c_str(), "rb");
  if (idx) {
    long n = RecordCount(idx);
    for (long i = 0; i < n; ++i) {
      uint8_t rec[kRecordSize];
      ReadRecord(idx, i, rec);
      for (const auto& name : FoldedNames(std::string(RecordCategories(rec))))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_front(name);
    }
    std::fclose(idx);
  }
  FILE* cat = std::fopen((dir + "PLUMO.CAT").c_str(), "wb");
  while (!names.empty()) {
    // Picks the greatest remaining name each time, which gives descending byte order ("ox tail"
    // before "main dish"). The order of collection does not matter, and there are no ties, as each
    // name is held once.
    auto greatest = names.begin();
    for (auto it = names.begin(); it != names.end(); ++it)
      if (*it > *greatest) greatest = it;
    WriteLine(cat, *greatest);
    names.erase(greatest);
  }
  std::fclose(cat);
}

inline void EditAllRecipes(const std::string& dir, const std::function<void(RecipeRecord&)>& change) {
  auto edit = [&](RecipeRecord& r) {
    change(r);
    // Returns true even for records without the name, so each record in the index and the menus is
    // written back in serialized form.
    return true;
  };
  EditInPlace(dir + "PLUMO.IDX", 0, edit);
  ForEachMenuFile(dir, [&](const std::string& path) { EditInPlace(path, 1, edit); });
}

inline void DeleteCategory(const std::string& dir, const std::string& name) {
  EditAllRecipes(dir, [&](RecipeRecord& r) { reference::RemoveCategoryName(r, name); });
  std::string old;
  platform::ReadWholeFile(dir + "PLUMO.CAT", old);
  FILE* temp = std::fopen((dir + "CAT T.MNU").c_str(), "wb");
  // Lines are compared exactly, case and trailing spaces included. Those kept are written with CR
  // LF, even if they ended in a bare LF.
  for (const auto& line : TextLines(old))
    if (line != name) WriteLine(temp, line);
  std::fclose(temp);
  ReplaceFile(dir + "CAT T.MNU", dir + "PLUMO.CAT");
}

inline void RenameCategory(const std::string& dir, const std::string& oldName, const std::string& newName) {
  // The edit comes first, because the category file is then made from the changed index.
  EditAllRecipes(dir, [&](RecipeRecord& r) { reference::RenameCategoryName(r, oldName, newName); });
  RebuildCategoryFile(dir);
}

inline void FilterMenuFile(const std::string& dir, const std::string& path, const std::string& dropPath) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return;
  FILE* drop = std::fopen(dropPath.c_str(), "rb");
  FILE* out = std::fopen((dir + "TEMP M.MNU").c_str(), "wb");
  long n = RecordCount(in), dropCount = RecordCount(drop);
  for (long i = 0; i < n; ++i) {
    uint8_t rec[kRecordSize];
    ReadRecord(in, i, rec);
    bool keep = true;
    // A record with the menu tag is the header and is kept without looking at its key. Records
    // kept are copied as raw bytes and not parsed.
    if (!TagIs(rec, "2menu2")) {
      for (long d = 1; d < dropCount && keep; ++d) {
        uint8_t entry[kRecordSize];
        ReadRecord(drop, d, entry);
        if (RecordKey(entry) == RecordKey(rec)) keep = false;
      }
    }
    if (keep) std::fwrite(rec, 1, kRecordSize, out);
  }
  std::fclose(in);
  std::fclose(drop);
  std::fclose(out);
  ReplaceFile(dir + "TEMP M.MNU", path);
}

inline bool SamePathIgnoringCase(const std::string& a, const std::string& b) { return FoldLower(a) == FoldLower(b); }

inline void DeleteMenuRecipes(const std::string& dir, const std::string& menuPath, bool erase) {
  FilterMenuFile(dir, dir + "PLUMO.IDX", menuPath);
  ForEachMenuFile(dir, [&](const std::string& path) {
    // The named menu must not be filtered by its own keys: it would be left with its header alone,
    // and the menus after it would lose nothing.
    if (!SamePathIgnoringCase(path, menuPath)) FilterMenuFile(dir, path, menuPath);
  });
  RebuildCategoryFile(dir);
  // Erased last, since each filter pass reads its keys from this file.
  if (erase) std::remove(menuPath.c_str());
}

inline void RebuildDatabase(const std::string& dir) {
  FILE* idx = std::fopen((dir + "PLUMO.IDX").c_str(), "rb");
  FILE* newIdx = std::fopen((dir + "TEMP I.MNU").c_str(), "wb");
  FILE* newDrc = std::fopen((dir + "TEMP D.MNU").c_str(), "wb");
  FILE* drc = std::fopen((dir + "PLUMO.DRC").c_str(), "rb");
  long drcSize = 0;
  if (drc) {
    std::fseek(drc, 0, SEEK_END);
    drcSize = std::ftell(drc);
  }
  long all = idx ? RecordCount(idx) : 0;
  for (long i = 0; i < all; ++i) {
    uint8_t rec[kRecordSize];
    ReadRecord(idx, i, rec);
    RecipeRecord r = RecipeRecord::Parse(rec);
    // What of the text's range lies inside the old file.
    long from = std::max<long>(r.textOffset, 0);
    // Limits the range to the old file: with 37 bytes, offset 30 and length 20 only 7 bytes are
    // taken, and offset -5 with length 10 gives the 5 bytes from 0. A range wholly outside gives
    // an empty text.
    long to = std::min<long>(static_cast<long>(r.textOffset) + std::max(r.textLength, 0), drcSize);
    std::string buffer(static_cast<size_t>(std::max(to - from, 0L)), '\0');
    if (!buffer.empty()) {
      std::fseek(drc, from, SEEK_SET);
      buffer.resize(std::fread(buffer.data(), 1, buffer.size(), drc));
    }
    std::fflush(newDrc);
    // The new key is the position reached in the new text file, taken before the text is written.
    r.textOffset = static_cast<int32_t>(std::ftell(newDrc));
    r.textLength = static_cast<int32_t>(buffer.size());
    std::fwrite(buffer.data(), 1, buffer.size(), newDrc);
    if (buffer.empty()) std::fwrite("\r\n", 1, 2, newDrc);  // keeps the empty text's key its own
    r.Serialize(rec);
    std::fwrite(rec, 1, kRecordSize, newIdx);
  }
  std::fclose(newDrc);
  if (drc) std::fclose(drc);
  ReplaceFile(dir + "TEMP D.MNU", dir + "PLUMO.DRC");
  // Without the flush the last records could still sit in the buffer of newIdx, out of reach of
  // the second handle opened next.
  std::fflush(newIdx);
  FILE* newIdxRead = std::fopen((dir + "TEMP I.MNU").c_str(), "rb");
  ForEachMenuFile(dir, [&](const std::string& path) {
    FILE* menu = std::fopen(path.c_str(), "rb");
    FILE* out = std::fopen((dir + "TEMP M.MNU").c_str(), "wb");
    uint8_t header[kRecordSize];
    ReadRecord(menu, 0, header);
    // Byte 61 holds the length of the tag and its characters start at 62; both tags have six, so
    // the length stays right. The changed tag marks this menu as done, and a scan for 2menu2 no
    // longer takes it.
    std::memcpy(header + 62, "3menu3", 6);
    std::fwrite(header, 1, kRecordSize, out);
    long n = RecordCount(menu);
    for (long e = 1; e < n; ++e) {
      uint8_t entry[kRecordSize];
      ReadRecord(menu, e, entry);
      // Menu entries still hold old keys, so the search goes through the old index. The new index
      // has one record for each old one in the same order, so the same i gives the replacement.
      // The first match wins, and an entry without a match is left out.
      for (long i = 0; i < all; ++i) {
        uint8_t rec[kRecordSize];
        ReadRecord(idx, i, rec);
        if (RecordKey(rec) == RecordKey(entry)) {
          ReadRecord(newIdxRead, i, rec);
          std::fwrite(rec, 1, kRecordSize, out);
          break;
        }
      }
    }
    std::fclose(menu);
    std::fclose(out);
    ReplaceFile(dir + "TEMP M.MNU", path);
  });
  std::fclose(newIdxRead);
  if (idx) std::fclose(idx);
  std::fclose(newIdx);
  // The old index is replaced only after the menus are done, because it is needed to look up their
  // old keys.
  ReplaceFile(dir + "TEMP I.MNU", dir + "PLUMO.IDX");
  ForEachMenuFile(
      dir,
      [&](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "r+b");
        std::fseek(f, 61, SEEK_SET);
        // The literal is split because "\x062" would be read as one hex escape that takes in the
        // 2. Seven bytes are written: the length 6 and the tag.
        std::fwrite("\x06" "2menu2", 1, 7, f);
        std::fclose(f);
      },
      "3menu3");
}

}  // namespace plumo::db::reference
