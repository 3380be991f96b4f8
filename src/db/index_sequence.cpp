// The index held in memory during an import, with the file search's answers.
#include "db/index_sequence.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace plumo::db {

namespace {
constexpr size_t kCoarseStep = 50;
}

IndexSequence::TitleKey IndexSequence::Key(std::string_view title) {
  unsigned char bytes[32] = {};
  const size_t n = title.size() < 31 ? title.size() : 31;
  std::memcpy(bytes, title.data(), n);
  bytes[31] = static_cast<unsigned char>(title.size() < 32 ? title.size() : 32);
  auto number = [&](size_t from) {  // 16 bytes, big-endian
    uint64_t w[2];
    std::memcpy(w, bytes + from, sizeof w);
    if constexpr (std::endian::native == std::endian::little) {
      w[0] = __builtin_bswap64(w[0]);
      w[1] = __builtin_bswap64(w[1]);
    }
    return (static_cast<unsigned __int128>(w[0]) << 64) | w[1];
  };
  TitleKey key;
  key.high = number(0);
  key.low = number(16);
  return key;
}

uint32_t IndexSequence::Add(const uint8_t* bytes) {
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
  size_ = count;
  sorted_ = true;
  for (size_t i = 0; i < count; ++i) {
    if (i % kChunkTarget == 0) {
      chunks_.emplace_back();
      starts_.push_back(i);
      lastKeys_.push_back(TitleKey{});
    }
    uint32_t id = Add(data + i * db::kRecordSize);
    chunks_.back().ids.push_back(id);
    chunks_.back().keys.push_back(Key(Title(id)));
    lastKeys_.back() = chunks_.back().keys.back();
    if (i > 0 && Title(id) < Title(id - 1)) sorted_ = false;
  }
}

size_t IndexSequence::ChunkOf(size_t position) const {
  return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
}

size_t IndexSequence::LowerBound(std::string_view title, TitleKey key, bool& equal) const {
  equal = false;
  size_t lo = 0, hi = chunks_.size();  // first chunk whose last title is not smaller
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Compare(title, key, lastKeys_[mid], [&] { return chunks_[mid].ids.back(); }) > 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == chunks_.size()) return size_;
  const Chunk& c = chunks_[lo];
  size_t a = 0, b = c.ids.size();
  while (a < b) {
    size_t mid = (a + b) / 2;
    if (Compare(title, key, c.keys[mid], [&] { return c.ids[mid]; }) > 0) a = mid + 1;
    else b = mid;
  }
  // The chunk's last title is not smaller, so `a` lies inside the chunk.
  equal = Compare(title, key, c.keys[a], [&] { return c.ids[a]; }) == 0;
  return starts_[lo] + a;
}

size_t IndexSequence::UpperBound(std::string_view title, TitleKey key) const {
  size_t lo = 0, hi = chunks_.size();  // first chunk whose last title is greater
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Compare(title, key, lastKeys_[mid], [&] { return chunks_[mid].ids.back(); }) >= 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == chunks_.size()) return size_;
  const Chunk& c = chunks_[lo];
  size_t a = 0, b = c.ids.size();
  while (a < b) {
    size_t mid = (a + b) / 2;
    if (Compare(title, key, c.keys[mid], [&] { return c.ids[mid]; }) >= 0) a = mid + 1;
    else b = mid;
  }
  return starts_[lo] + a;
}

db::TitlePosition IndexSequence::Find(std::string_view title, bool needPosition) const {
  if (!sorted_) return FindByWalk(title);
  // On a sorted index the coarse step stops at the last multiple of 50 below the first greater
  // title, and the fine step stops at the first title not smaller, but never before that start.
  const TitleKey key = Key(title);
  bool there = false;
  size_t lower = LowerBound(title, key, there);
  if (there && !needPosition) return db::TitlePosition{0, true};
  size_t upper = there ? UpperBound(title, key) : lower;
  size_t start = upper == 0 ? 0 : (upper - 1) / kCoarseStep * kCoarseStep;
  db::TitlePosition result;
  result.position = static_cast<int32_t>(std::max(lower, start));
  result.duplicate = there;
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
  TitleKey key = Key(Title(id));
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
  for (size_t k = c + 1; k < starts_.size(); ++k) ++starts_[k];
  if (chunk.ids.size() > 2 * kChunkTarget) {
    Chunk tail;
    tail.ids.assign(chunk.ids.begin() + static_cast<long>(kChunkTarget), chunk.ids.end());
    tail.keys.assign(chunk.keys.begin() + static_cast<long>(kChunkTarget), chunk.keys.end());
    chunk.ids.resize(kChunkTarget);
    chunk.keys.resize(kChunkTarget);
    lastKeys_[c] = chunk.keys.back();
    TitleKey tailLast = tail.keys.back();
    chunks_.insert(chunks_.begin() + static_cast<long>(c) + 1, std::move(tail));
    starts_.insert(starts_.begin() + static_cast<long>(c) + 1, starts_[c] + kChunkTarget);
    lastKeys_.insert(lastKeys_.begin() + static_cast<long>(c) + 1, tailLast);
  }
}

}  // namespace plumo::db
