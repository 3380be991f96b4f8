#pragma once
// The index of a database held in memory for the length of an import: the records exactly as read
// from PLUMO.IDX (all 130 bytes, undefined bytes included) plus the records inserted by the run, in
// index order. Insert and title search cost O(log n + chunk) instead of a rewrite of the file.
// Find gives the answer of the walk over the file (coarse steps of 50 records, then single
// records): in closed form while the index is sorted, by the literal walk when it is not.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/recipe_record.h"

namespace plumo::db {

class IndexSequence {
 public:
  // Replaces the contents by `count` records of 130 bytes each.
  void Load(const uint8_t* data, size_t count);
  size_t size() const { return size_; }
  bool sorted() const { return sorted_; }

  // The walk's (position, duplicate flag). When only the flag matters (a duplicate that will not
  // be stored), `needPosition` false spares the search for the position.
  db::TitlePosition Find(std::string_view title, bool needPosition = true) const;
  void Insert(size_t position, const db::RecordBytes& bytes);

  // Calls f(const uint8_t* record) for every record in index order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& chunk : chunks_)
      for (uint32_t id : chunk.ids) f(Bytes(id));
  }

 private:
  static constexpr size_t kPoolBlock = 4096;   // records per pool block
  static constexpr size_t kChunkTarget = 128;  // records per chunk after a split
  // The first 31 title bytes as two numbers (big-endian, zero padded) and, last, the title's length
  // capped at 32: keys order as their titles do, and equal keys with a length under 32 mean equal
  // titles, so most comparisons of a search never touch the records themselves.
  struct TitleKey {
    unsigned __int128 high = 0, low = 0;
    bool operator==(const TitleKey& o) const { return high == o.high && low == o.low; }
    bool operator<(const TitleKey& o) const { return high != o.high ? high < o.high : low < o.low; }
    bool Whole() const { return static_cast<uint8_t>(low) < 32; }  // the key holds the whole title
  };
  
  // Records in index order, with the key of each.
  struct Chunk {
    std::vector<uint32_t> ids;
    std::vector<TitleKey> keys;
  };

  static TitleKey Key(std::string_view title);
  uint32_t Add(const uint8_t* bytes);
  const uint8_t* Bytes(uint32_t id) const { return pool_[id / kPoolBlock].get() + (id % kPoolBlock) * db::kRecordSize; }
  std::string_view Title(uint32_t id) const {
    const uint8_t* b = Bytes(id);
    return std::string_view(reinterpret_cast<const char*>(b) + 1, b[0] > db::kFieldCapacity ? db::kFieldCapacity : b[0]);
  }
  // Three-way comparison of a title (with its key) against a record with key `idKey`; the record
  // itself, `id()`, is read only when the keys are equal.
  template <class Id>
  int Compare(std::string_view title, TitleKey key, TitleKey idKey, Id&& id) const {
    if (!(key == idKey)) return key < idKey ? -1 : 1;
    return key.Whole() ? 0 : title.compare(Title(id()));
  }
  size_t ChunkOf(size_t position) const;
  // Records with a smaller title; `equal` tells whether the record there has this very title.
  size_t LowerBound(std::string_view title, TitleKey key, bool& equal) const;
  size_t UpperBound(std::string_view title, TitleKey key) const;  // records with a title not greater
  db::TitlePosition FindByWalk(std::string_view title) const;

  std::vector<std::unique_ptr<uint8_t[]>> pool_;
  uint32_t poolCount_ = 0;
  std::vector<Chunk> chunks_;       // never empty ones
  std::vector<size_t> starts_;      // index position of each chunk's first record
  std::vector<TitleKey> lastKeys_;     // key of each chunk's last record
  size_t size_ = 0;
  bool sorted_ = true;
};

}  // namespace plumo::db
