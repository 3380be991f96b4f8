/*
 * Keeps fixed-size records in index order and answers where a title belongs and whether it is
 * already there. Record bytes go into a pool and get ids in order of arrival; chunks hold those
 * ids in index order beside 16-byte keys that settle most comparisons, and a hash set of titles
 * answers the plain duplicate question. Load fills all of these together and notes whether the
 * titles ascend, which decides between binary search and the literal walk in Find. Insert trusts
 * the position it is given and keeps the chunk tables and the hash set in step.
 */
#include "exchange/index_sequence.h"

#include <algorithm>
#include <cstring>

namespace plumo::exchange {

namespace {
constexpr size_t kCoarseStep = 50;
}

// Puts the first byte highest, so comparing two keys orders titles as comparing their unsigned
// bytes would. "ab" and "ab" plus a zero byte share a key, which is why Compare goes on to the
// full titles when keys are equal.
IndexSequence::Key16 IndexSequence::Key(std::string_view title) {
  Key16 key = 0;
  for (size_t i = 0; i < 16; ++i)
    key = (key << 8) | (i < title.size() ? static_cast<unsigned char>(title[i]) : 0u);
  return key;
}

uint32_t IndexSequence::Hash(std::string_view title) {
  // Eight bytes at a time, multiply and fold.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ title.size();
  size_t i = 0;
  for (; i + 8 <= title.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, title.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  // The last 0 to 7 bytes are padded with zeros; the size in the seed keeps "a" and "a" plus a
  // zero byte from hashing alike through that padding.
  if (i < title.size()) std::memcpy(&w, title.data() + i, title.size() - i);
  h = (h ^ w) * 0x94D049BB133111EBull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

bool IndexSequence::HasTitle(std::string_view title) const {
  if (titleSlots_.empty()) return false;
  const uint64_t hash = Hash(title);
  const size_t mask = titleSlots_.size() - 1;
  // The probe ends at an empty slot, which exists because AddTitle keeps at least half the table
  // free. Comparing the stored hash first avoids reading most records.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = titleSlots_[i];
    if (slot == 0) return false;
    if ((slot >> 32) == hash && Title(static_cast<uint32_t>(slot) - 1) == title) return true;
  }
}

void IndexSequence::AddTitle(uint32_t id) {
  if ((titleCount_ + 1) * 2 > titleSlots_.size()) GrowTitles(std::max<size_t>(64, titleSlots_.size() * 2));
  std::string_view title = Title(id);
  const uint64_t hash = Hash(title);
  const size_t mask = titleSlots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = titleSlots_[i];
    if (slot == 0) {
      titleSlots_[i] = (hash << 32) | (static_cast<uint64_t>(id) + 1);
      ++titleCount_;
      return;
    }
    if ((slot >> 32) == hash && Title(static_cast<uint32_t>(slot) - 1) == title) return;
  }
}

void IndexSequence::GrowTitles(size_t slots) {
  // The size must be a power of two, as size - 1 serves as the probe mask.
  size_t size = 64;
  while (size < slots) size *= 2;
  if (size <= titleSlots_.size()) return;
  std::vector<uint64_t> old(size, 0);
  old.swap(titleSlots_);
  const size_t mask = size - 1;
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    // The stored hash gives the new place without reading a record, and the titles already differ,
    // so the first free slot will do.
    size_t i = (slot >> 32) & mask;
    while (titleSlots_[i] != 0) i = (i + 1) & mask;
    titleSlots_[i] = slot;
  }
}

void IndexSequence::Reserve(size_t records) { GrowTitles(records * 2 + 2); }

uint32_t IndexSequence::Add(const uint8_t* bytes) {
  // Blocks are added but not resized, so views from Title stay valid as the pool grows. Id 4097 is
  // record 1 of block 1.
  if (poolCount_ % kPoolBlock == 0) pool_.push_back(std::make_unique<uint8_t[]>(kPoolBlock * db::kRecordSize));
  uint32_t id = poolCount_++;
  std::memcpy(pool_[id / kPoolBlock].get() + (id % kPoolBlock) * db::kRecordSize, bytes, db::kRecordSize);
  return id;
}

void IndexSequence::Load(const uint8_t* data, size_t count) {
  pool_.clear();
  poolCount_ = 0;
  chunks_.clear();
  starts_.clear();
  lastKeys_.clear();
  titleSlots_.clear();
  titleCount_ = 0;
  GrowTitles(count * 2 + 2);
  size_ = count;
  sorted_ = true;
  for (size_t i = 0; i < count; ++i) {
    if (i % kChunkTarget == 0) {
      chunks_.emplace_back();
      starts_.push_back(i);
      lastKeys_.push_back(0);
    }
    uint32_t id = Add(data + i * db::kRecordSize);
    chunks_.back().ids.push_back(id);
    chunks_.back().keys.push_back(Key(Title(id)));
    lastKeys_.back() = chunks_.back().keys.back();
    AddTitle(id);
    // Ids were just given in loading order, so id - 1 is the record before. Equal neighbours still
    // count as sorted.
    if (i > 0 && Title(id) < Title(id - 1)) sorted_ = false;
  }
}

// Needs at least one chunk. With starts 0, 256 and 512, position 256 gives chunk 1.
size_t IndexSequence::ChunkOf(size_t position) const {
  return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
}

size_t IndexSequence::LowerBound(std::string_view title, Key16 key) const {
  size_t lo = 0, hi = chunks_.size();  // first chunk whose last title is not smaller
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Compare(title, key, chunks_[mid].ids.back(), lastKeys_[mid]) > 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == chunks_.size()) return size_;
  const Chunk& c = chunks_[lo];
  size_t a = 0, b = c.ids.size();
  while (a < b) {
    size_t mid = (a + b) / 2;
    if (Compare(title, key, c.ids[mid], c.keys[mid]) > 0) a = mid + 1;
    else b = mid;
  }
  return starts_[lo] + a;
}

size_t IndexSequence::UpperBound(std::string_view title, Key16 key) const {
  size_t lo = 0, hi = chunks_.size();  // first chunk whose last title is greater
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Compare(title, key, chunks_[mid].ids.back(), lastKeys_[mid]) >= 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == chunks_.size()) return size_;
  const Chunk& c = chunks_[lo];
  size_t a = 0, b = c.ids.size();
  while (a < b) {
    size_t mid = (a + b) / 2;
    if (Compare(title, key, c.ids[mid], c.keys[mid]) >= 0) a = mid + 1;
    else b = mid;
  }
  return starts_[lo] + a;
}

db::TitlePosition IndexSequence::Find(std::string_view title, bool needPosition) const {
  if (!sorted_) return FindByWalk(title);
  const bool there = HasTitle(title);
  if (there && !needPosition) return db::TitlePosition{0, true};
  // On a sorted index the coarse step stops at the last multiple of 50 below the first greater
  // title, and the fine step stops at the first title not smaller, but never before that start.
  const Key16 key = Key(title);
  size_t lower = LowerBound(title, key);
  size_t upper = lower;
  if (there) upper = UpperBound(title, key);
  // If the title fills positions 40 to 59, lower is 40, upper is 60 and start is 59 / 50 * 50 =
  // 50, so the answer is 50, not 40.
  size_t start = upper == 0 ? 0 : (upper - 1) / kCoarseStep * kCoarseStep;
  db::TitlePosition result;
  result.position = static_cast<int32_t>(std::max(lower, start));
  result.duplicate = lower < upper;
  return result;
}

db::TitlePosition IndexSequence::FindByWalk(std::string_view title) const {
  // A cursor over the chunks that moves forward only.
  size_t chunk = 0, offset = 0, position = 0;
  auto advance = [&](size_t k) {
    position += k;
    offset += k;
    while (chunk < chunks_.size() && offset >= chunks_[chunk].ids.size()) {
      offset -= chunks_[chunk].ids.size();
      ++chunk;
    }
  };
  auto here = [&]() { return Title(chunks_[chunk].ids[offset]); };
  // Coarse step.
  size_t start = 0;
  for (;;) {
    start = position;
    // With 120 records the coarse step gets to 100 and ends, as 150 lies past the end, where
    // here() has no record to read.
    if (position + kCoarseStep >= size_) break;
    advance(kCoarseStep);
    if (title < here()) break;
  }
  // Fine step from `start`.
  chunk = offset = position = 0;
  advance(start);
  while (position < size_ && title > here()) advance(1);
  db::TitlePosition result;
  result.position = static_cast<int32_t>(position);
  result.duplicate = position < size_ && here() == title;
  return result;
}

void IndexSequence::Insert(size_t position, const db::RecordBytes& bytes) {
  if (position > size_) position = size_;
  uint32_t id = Add(bytes.data());
  Key16 key = Key(Title(id));
  AddTitle(id);
  if (chunks_.empty()) {
    chunks_.emplace_back();
    starts_.push_back(0);
    lastKeys_.push_back(key);
  }
  size_t c = position == size_ ? chunks_.size() - 1 : ChunkOf(position);
  Chunk& chunk = chunks_[c];
  const long at = static_cast<long>(position - starts_[c]);
  chunk.ids.insert(chunk.ids.begin() + at, id);
  chunk.keys.insert(chunk.keys.begin() + at, key);
  lastKeys_[c] = chunk.keys.back();
  ++size_;
  // The later chunks move before a split adds its own start, which is computed from starts_[c] and
  // must not be shifted again.
  for (size_t k = c + 1; k < starts_.size(); ++k) ++starts_[k];
  // At 513 records the chunk keeps 256 and the new one after it takes 257.
  if (chunk.ids.size() > 2 * kChunkTarget) {
    Chunk tail;
    tail.ids.assign(chunk.ids.begin() + static_cast<long>(kChunkTarget), chunk.ids.end());
    tail.keys.assign(chunk.keys.begin() + static_cast<long>(kChunkTarget), chunk.keys.end());
    chunk.ids.resize(kChunkTarget);
    chunk.keys.resize(kChunkTarget);
    lastKeys_[c] = chunk.keys.back();
    // Read before the move below empties the tail; that insertion also makes the reference `chunk`
    // invalid.
    Key16 tailLast = tail.keys.back();
    chunks_.insert(chunks_.begin() + static_cast<long>(c) + 1, std::move(tail));
    starts_.insert(starts_.begin() + static_cast<long>(c) + 1, starts_[c] + kChunkTarget);
    lastKeys_.insert(lastKeys_.begin() + static_cast<long>(c) + 1, tailLast);
  }
}

}  // namespace plumo::exchange
