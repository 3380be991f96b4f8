#pragma once
// The index of a database held in memory for the length of an import: the records exactly as read
// from PLUMO.IDX (all 130 bytes, undefined bytes included) plus the records inserted by the run, in
// index order. Insert and title search cost O(log n + chunk) instead of a rewrite of the file.
// Find gives the designed answer of the file search (coarse steps of 50 records, then single
// records): in closed form while the index is sorted, by the literal walk when it is not.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/recipe_record.h"

namespace plumo::exchange {

class IndexSequence {
 public:
  // Replaces the contents by `count` records of 130 bytes each.
  void Load(const uint8_t* data, size_t count);
  size_t size() const { return size_; }
  bool sorted() const { return sorted_; }

  // The designed (position, duplicate flag). When only the flag matters (a duplicate that will not be
  // stored), `needPosition` false spares the search for the position.
  db::TitlePosition Find(std::string_view title, bool needPosition = true) const;
  void Insert(size_t position, const db::RecordBytes& bytes);
  // Room for this many records in all without rehashing the title set.
  void Reserve(size_t records);

  // Calls f(const uint8_t* record) for every record in index order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& chunk : chunks_)
      for (uint32_t id : chunk.ids) f(Bytes(id));
  }

 private:
  static constexpr size_t kPoolBlock = 4096;   // records per pool block
  static constexpr size_t kChunkTarget = 256;  // records per chunk after a split
  using Key16 = unsigned __int128;

  // Records in index order, with the first 16 title bytes of each as a number (big-endian, zero
  // padded), so that most comparisons of a search never touch the records themselves.
  struct Chunk {
    std::vector<uint32_t> ids;
    std::vector<Key16> keys;
  };

  static Key16 Key(std::string_view title);
  uint32_t Add(const uint8_t* bytes);
  const uint8_t* Bytes(uint32_t id) const { return pool_[id / kPoolBlock].get() + (id % kPoolBlock) * db::kRecordSize; }
  std::string_view Title(uint32_t id) const {
    const uint8_t* b = Bytes(id);
    return std::string_view(reinterpret_cast<const char*>(b) + 1, b[0] > db::kFieldCapacity ? db::kFieldCapacity : b[0]);
  }
  // Three-way comparison of a title (with its key) against a record (with its key).
  int Compare(std::string_view title, Key16 key, uint32_t id, Key16 idKey) const {
    if (key != idKey) return key < idKey ? -1 : 1;
    return title.compare(Title(id));
  }
  static uint32_t Hash(std::string_view title);
  bool HasTitle(std::string_view title) const;
  void AddTitle(uint32_t id);
  void GrowTitles(size_t slots);
  size_t ChunkOf(size_t position) const;
  size_t LowerBound(std::string_view title, Key16 key) const;  // records with a smaller title
  size_t UpperBound(std::string_view title, Key16 key) const;  // records with a title not greater
  db::TitlePosition FindByWalk(std::string_view title) const;

  std::vector<std::unique_ptr<uint8_t[]>> pool_;
  uint32_t poolCount_ = 0;
  std::vector<Chunk> chunks_;       // never empty ones
  std::vector<size_t> starts_;      // index position of each chunk's first record
  std::vector<Key16> lastKeys_;     // key of each chunk's last record
  // Every title once, for the duplicate test: open addressing, each slot holding a title's hash
  // (high 32 bits) and the pool id of a record with it plus one (low 32 bits; 0 = empty).
  std::vector<uint64_t> titleSlots_;
  size_t titleCount_ = 0;
  size_t size_ = 0;
  bool sorted_ = true;
};

}  // namespace plumo::exchange
