#pragma once
// The index of a database held in memory for the length of an import: the records exactly as read
// from PLUMO.IDX (all 130 bytes, undefined bytes included) plus the records inserted by the run, in
// index order. Insert and title search cost O(log n) instead of a rewrite of the file: the order
// is a B+ tree counted by records, whose entries are a title key and a reference to the record.
// Find gives the answer of the walk over the file (coarse steps of 50 records, then single
// records): in closed form while the index is sorted, by the literal walk when it is not.
// Inserted records are kept compact (their fields, not 130 bytes) and in insertion order too, so
// that the run can hand on the records it added without a copy of its own.
// A run that inserts no title the index holds already (an import that skips or logs duplicates)
// needs no order while it runs: on a sorted index each record goes where its title sorts, so the
// loaded records merged with the inserted ones sorted by title are the index. Such a run keeps a
// set of titles instead of the tree, and sorts once, when the records are asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/recipe_record.h"

namespace plumo::db {

class IndexSequence {
 public:
  IndexSequence();
  ~IndexSequence();
  IndexSequence(const IndexSequence&) = delete;
  IndexSequence& operator=(const IndexSequence&) = delete;

  // Replaces the contents by `count` records of 130 bytes each (copied, or taken over).
  // `distinctTitles`: the caller inserts only titles that Find did not find, each at the place
  // Find gave; when the records loaded are sorted, Find then tells the duplicate flag only
  // (position 0) and Insert needs no position.
  void Load(const uint8_t* data, size_t count, bool distinctTitles = false);
  void Load(std::vector<uint8_t>&& records, bool distinctTitles = false);
  size_t size() const { return size_; }
  bool sorted() const { return sorted_; }

  // The walk's (position, duplicate flag). When only the flag matters (a duplicate that will not
  // be stored), `needPosition` false spares the search for the position.
  db::TitlePosition Find(std::string_view title, bool needPosition = true) const;
  // Asks for the memory a later Find of this title reads first (the slot of its set of titles),
  // or with `record`, the record that slot names: a hint only, which changes nothing.
  void Prefetch(std::string_view title, bool record) const;
  void Insert(size_t position, const db::RecordBytes& bytes);
  // False once the records inserted fill the 2 GiB they may take: no more may be inserted.
  bool HasRoom() const { return blocks_.size() < kMostBlocks || blockUsed_.back() + 1 + db::kRecordSize <= kArenaBlock; }

  // Calls f(const uint8_t* record) for every record in index order.
  template <class F>
  void ForEach(F&& f) const {
    uint8_t bytes[db::kRecordSize];
    if (titles_.empty()) {
      for (const Leaf* leaf = first_; leaf != nullptr; leaf = leaf->next)
        for (int i = 0; i < leaf->n; ++i) f(Record(leaf->refs[i], bytes));
      return;
    }
    // The loaded records merged with the inserted ones, sorted: a new title goes before the first
    // loaded one that is greater (none is equal).
    const std::vector<uint32_t> added = SortedInserted();
    const size_t loaded = loaded_.size() / db::kRecordSize;
    size_t i = 0;
    for (uint32_t ref : added) {
      const std::string_view title = Title(ref);
      for (; i < loaded && !(title < Title(kLoaded | static_cast<uint32_t>(i))); ++i) f(loaded_.data() + i * db::kRecordSize);
      f(Record(ref, bytes));
    }
    for (; i < loaded; ++i) f(loaded_.data() + i * db::kRecordSize);
  }

  // Where the records inserted from now on begin, for ForEachInserted.
  uint32_t InsertMark() const { return arenaEnd_; }
  // Calls f(const uint8_t* record) for every record inserted since the mark, in insertion order;
  // up to the mark `end` only when given. With `end`, another thread may go on inserting
  // meanwhile: the records up to `end` and what tells where they lie stay as they are.
  template <class F>
  void ForEachInserted(uint32_t mark, F&& f, uint32_t end = 0) const {
    if (end == 0) end = arenaEnd_;
    uint8_t bytes[db::kRecordSize];
    for (uint32_t at = mark; at < end;) {
      // The rest of a block is unused; the block `end` lies in is never asked (it may be growing).
      if (at / kArenaBlock != (end - 1) / kArenaBlock && at % kArenaBlock == blockUsed_[at / kArenaBlock]) {
        at = (at / kArenaBlock + 1) * kArenaBlock;
        continue;
      }
      f(Record(at, bytes));
      at += CompactSize(Compact(at));
    }
  }

 private:
  static constexpr int kLeafSize = 64;   // entries of a leaf
  static constexpr int kInnerSize = 64;  // children of an inner node
  static constexpr uint32_t kLoaded = 0x80000000u;  // a reference's flag: a record as loaded
  static constexpr uint32_t kArenaBlock = 1u << 20;
  static constexpr size_t kMostBlocks = 2048;  // 2 GiB of records: their references stay below kLoaded
  static constexpr uint8_t kWholeRecord = 0xFF;  // a compact record's first byte: 130 bytes follow

  // The first 31 title bytes as four big-endian numbers, zero padded, the last byte holding the
  // title's length capped at 32: keys order as their titles do, and equal keys with a length under
  // 32 mean equal titles, so most comparisons of a search never touch the records themselves.
  struct TitleKey {
    uint64_t w[4];
    bool operator==(const TitleKey& o) const {
      return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
    }
    bool operator<(const TitleKey& o) const {
      if (w[0] != o.w[0]) return w[0] < o.w[0];
      if (w[1] != o.w[1]) return w[1] < o.w[1];
      if (w[2] != o.w[2]) return w[2] < o.w[2];
      return w[3] < o.w[3];
    }
    bool Whole() const { return (w[3] & 0xFF) < 32; }  // the key holds the whole title
  };
  struct Leaf {
    int n = 0;
    Leaf* next = nullptr;
    TitleKey keys[kLeafSize];
    uint32_t refs[kLeafSize];
  };
  struct Inner {
    int n = 0;
    bool leaves = false;  // the children are leaves
    uint32_t counts[kInnerSize];    // records under each child
    TitleKey lastKeys[kInnerSize];  // key and reference of each child's last record
    uint32_t lastRefs[kInnerSize];
    void* kids[kInnerSize];
  };
  struct Split;

  static TitleKey Key(std::string_view title);
  static uint64_t Hash(std::string_view title);
  void Clear();
  // The set of titles: open addressing, a slot holding 32 bits of the title's hash, which also
  // give its place (high half), and its reference + 1 (low half), 0 when free.
  void AddTitle(uint32_t ref);
  bool HasTitle(std::string_view title) const;
  std::vector<uint32_t> SortedInserted() const;
  void Build();  // the tree over loaded_ (refs 0..count-1, in order)
  uint32_t AddCompact(const db::RecordBytes& bytes);
  const uint8_t* Compact(uint32_t ref) const { return blocks_[ref / kArenaBlock].get() + ref % kArenaBlock; }
  static uint32_t CompactSize(const uint8_t* c) { return c[0] == kWholeRecord ? 1 + db::kRecordSize : 10u + c[0] + c[1]; }
  // The record's 130 bytes: in place when loaded, else made in `bytes`.
  const uint8_t* Record(uint32_t ref, uint8_t* bytes) const;
  std::string_view Title(uint32_t ref) const;
  // Three-way comparison of a title (with its key) against the record `ref` with key `refKey`;
  // the record itself is read only when the keys are equal.
  int Compare(std::string_view title, TitleKey key, TitleKey refKey, uint32_t ref) const {
    if (!(key == refKey)) return key < refKey ? -1 : 1;
    return key.Whole() ? 0 : title.compare(Title(ref));
  }
  // Records with a smaller title (`orEqual`: not greater); `equal` tells whether the record there
  // has this very title.
  size_t Bound(std::string_view title, TitleKey key, bool orEqual, bool* equal) const;
  bool InsertInto(void* node, int height, size_t position, TitleKey key, uint32_t ref, Split& split);
  // The leaf holding `position` and the entry's place in it.
  const Leaf* LeafAt(size_t position, int& at) const;
  db::TitlePosition FindByWalk(std::string_view title) const;
  static void Free(void* node, int height);

  std::vector<uint8_t> loaded_;  // the records as loaded, 130 bytes each
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;  // compact inserted records, in insertion order
  std::vector<uint32_t> blockUsed_;                  // bytes used of each block
  uint32_t arenaEnd_ = 0;                            // reference of the next record inserted
  void* root_ = nullptr;  // a Leaf when height_ is 0
  int height_ = 0;
  Leaf* first_ = nullptr;
  size_t size_ = 0;
  bool sorted_ = true;
  std::vector<uint64_t> titles_;  // the set of titles, when used instead of the tree
  size_t titleCount_ = 0;
  mutable std::string lastSearched_;  // the title of the last search and its hash, which the
  mutable uint64_t lastHash_ = 0;     // insert of that title that mostly follows needs again
  mutable bool searched_ = false;
};

}  // namespace plumo::db
