// The index held in memory during an import, with the file search's answers.
#include "db/index_sequence.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

namespace plumo::db {

namespace {
// The stride of the coarse step. Find and FindByWalk both use it, so that the position computed on
// a sorted index is the one the walk would reach.
constexpr size_t kCoarseStep = 50;
constexpr int kLoadedFill = 48;  // entries of a loaded leaf, leaving room for inserts
}  // namespace

// A node split in two by an insert: the new right half, for the parent to take in.
struct IndexSequence::Split {
  void* right = nullptr;
  // Counts records in the right half, not child nodes, because the parent adds such counts up to
  // turn positions into children.
  uint32_t count = 0;
  TitleKey lastKey{};
  uint32_t lastRef = 0;
};

// The final Build makes one empty leaf, so an object that was never loaded can already be searched
// and inserted into.
IndexSequence::IndexSequence() {
  // The lists of blocks never move, so that a reader of records inserted earlier (a commit on
  // another thread) can go on while records are inserted.
  blocks_.reserve(kMostBlocks);
  blockUsed_.reserve(kMostBlocks);
  Build();
}
IndexSequence::~IndexSequence() { Clear(); }

// Packs the first 31 bytes, zero-padded, and the length capped at 32 into four words. "AB" gives
// 41 42, zeros, then 2. The length byte separates a title from the same title with trailing zero
// bytes. A last byte of 32 means the title is longer than the key holds, so equal keys then leave
// the comparison undecided.
IndexSequence::TitleKey IndexSequence::Key(std::string_view title) {
  unsigned char bytes[32] = {};
  const size_t n = title.size() < 31 ? title.size() : 31;
  std::memcpy(bytes, title.data(), n);
  bytes[31] = static_cast<unsigned char>(title.size() < 32 ? title.size() : 32);
  TitleKey key;
  std::memcpy(key.w, bytes, sizeof bytes);
  // Swapping makes the title's first byte the most significant one, so comparing the words as
  // integers gives the byte order of the titles.
  if constexpr (std::endian::native == std::endian::little)
    for (uint64_t& w : key.w) w = __builtin_bswap64(w);
  return key;
}

// Nodes are untyped pointers, so height alone tells a leaf (0) from an inner node. A wrong height
// would delete a node as the wrong type.
void IndexSequence::Free(void* node, int height) {
  if (node == nullptr) return;
  if (height == 0) {
    delete static_cast<Leaf*>(node);
    return;
  }
  Inner* inner = static_cast<Inner*>(node);
  for (int i = 0; i < inner->n; ++i) Free(inner->kids[i], height - 1);
  delete inner;
}

// Leaves no tree at all, not even an empty leaf. Whoever calls it must go on to Build or fill
// titles_ before a search or an insert.
void IndexSequence::Clear() {
  Free(root_, height_);
  root_ = nullptr;
  height_ = 0;
  first_ = nullptr;
  size_ = 0;
  sorted_ = true;
  loaded_.clear();
  blocks_.clear();
  blockUsed_.clear();
  arenaEnd_ = 0;
  titles_.clear();
  titleCount_ = 0;
}

void IndexSequence::Load(const uint8_t* data, size_t count, bool distinctTitles) {
  Load(std::vector<uint8_t>(data, data + count * db::kRecordSize), distinctTitles);
}

// Chooses between two modes. Sorted records with distinctTitles set get only the hash table
// titles_ and no tree; anything else gets the tree. Find, Insert and Prefetch later tell the modes
// apart by whether titles_ is empty.
void IndexSequence::Load(std::vector<uint8_t>&& records, bool distinctTitles) {
  Clear();
  loaded_ = std::move(records);
  // Drops an incomplete record at the end: 300 bytes become 260, two records of 130.
  loaded_.resize(loaded_.size() / db::kRecordSize * db::kRecordSize);
  const size_t count = loaded_.size() / db::kRecordSize;
  // Equal neighbours still count as sorted; the loop stops at the first title smaller than the one
  // before it.
  for (size_t i = 1; i < count && sorted_; ++i)
    if (Title(kLoaded | static_cast<uint32_t>(i)) < Title(kLoaded | static_cast<uint32_t>(i - 1))) sorted_ = false;
  if (!(distinctTitles && sorted_)) {
    // Build numbers the loaded records from 0 to size_ - 1, so the size has to be set first.
    size_ = count;
    Build();
    return;
  }
  // The size must be a power of two, since slots are picked with a mask. 1000 records ask for 2002
  // and get 2048. The minimum of 64 also keeps titles_ non-empty for an empty index, which is what
  // marks the hash mode.
  titles_.assign(std::max<size_t>(64, std::bit_ceil(2 * count + 2)), 0);  // no growing while loading
  for (size_t i = 0; i < count; ++i) AddTitle(kLoaded | static_cast<uint32_t>(i));
  size_ = count;
}

// Starting from the length keeps titles apart that differ only in trailing zero bytes, because the
// last partial word is padded with zeros.
uint64_t IndexSequence::Hash(std::string_view title) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ title.size();
  const auto mix = [&](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  size_t i = 0;
  for (; i + 8 <= title.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, title.data() + i, 8);
    mix(w);
  }
  if (i < title.size()) {
    uint64_t w = 0;
    std::memcpy(&w, title.data() + i, title.size() - i);
    mix(w);
  }
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
}

// A slot holds 32 hash bits above ref + 1; the added one lets zero mean an empty slot. Collisions
// go to the next free slot, wrapping at the end.
void IndexSequence::AddTitle(uint32_t ref) {
  // With 64 slots the 33rd title doubles the table, as 33 * 2 exceeds 64. The free half is also
  // what ends the probing loops.
  if ((titleCount_ + 1) * 2 > titles_.size()) {  // at most half full
    // A slot's place comes from the hash it holds, so growing reads no title.
    std::vector<uint64_t> old(titles_.size() * 2, 0);
    old.swap(titles_);
    const size_t mask = titles_.size() - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t at = static_cast<size_t>(slot >> 32) & mask;
      while (titles_[at] != 0) at = (at + 1) & mask;
      titles_[at] = slot;
    }
  }
  const std::string_view title = Title(ref);
  // An insert usually follows a search for the same title, so the hash HasTitle just computed is
  // used again. The title is compared first, so a search for another title in between does no
  // harm.
  const uint64_t h = searched_ && title == lastSearched_ ? lastHash_ : Hash(title) >> 32;
  searched_ = false;
  const size_t mask = titles_.size() - 1;
  size_t at = static_cast<size_t>(h) & mask;
  while (titles_[at] != 0) at = (at + 1) & mask;
  titles_[at] = (h << 32) | (static_cast<uint64_t>(ref) + 1);
  ++titleCount_;
}

// Needs a non-empty table, which Find checks. Probing may stop at the first empty slot because
// slots are never emptied one by one. Although const, it writes the remembered search, so two
// threads must not call it on one object at the same time.
bool IndexSequence::HasTitle(std::string_view title) const {
  const uint64_t h = Hash(title) >> 32;
  lastSearched_.assign(title);
  lastHash_ = h;
  searched_ = true;
  const size_t mask = titles_.size() - 1;
  for (size_t at = static_cast<size_t>(h) & mask; titles_[at] != 0; at = (at + 1) & mask) {
    const uint64_t slot = titles_[at];
    // The stored hash bits are compared first, so a title is read from memory only when they
    // match.
    if ((slot >> 32) == h && Title(static_cast<uint32_t>(slot) - 1) == title) return true;
  }
  return false;
}

// Meant to be called twice per title ahead of the search: first without `record` to fetch the
// slot, then with it to fetch the record that slot points to. It looks only at the title's first
// slot and does not probe on; the result of a search does not depend on it.
void IndexSequence::Prefetch(std::string_view title, bool record) const {
  if (titles_.empty()) return;
  const uint64_t h = Hash(title) >> 32;
  const uint64_t* slot = &titles_[static_cast<size_t>(h) & (titles_.size() - 1)];
  if (!record) {
    __builtin_prefetch(slot);
    return;
  }
  if (*slot == 0 || (*slot >> 32) != h) return;
  const uint32_t ref = static_cast<uint32_t>(*slot) - 1;
  __builtin_prefetch(ref & kLoaded ? loaded_.data() + static_cast<size_t>(ref & ~kLoaded) * db::kRecordSize
                                   : Compact(ref));
}

// Returns the refs of the inserted records alone, in title order; loaded records are not among
// them. The order among equal titles is not defined.
std::vector<uint32_t> IndexSequence::SortedInserted() const {
  struct Entry {
    TitleKey key;
    uint32_t ref;
  };
  std::vector<Entry> entries;
  entries.reserve(size_ - loaded_.size() / db::kRecordSize);
  for (uint32_t at = 0; at < arenaEnd_;) {
    // Entries do not cross blocks, so a block may end in unused bytes. On reaching the used size
    // of a block, the walk jumps to the start of the next one.
    if (at % kArenaBlock == blockUsed_[at / kArenaBlock]) {
      at = (at / kArenaBlock + 1) * kArenaBlock;
      continue;
    }
    entries.push_back({Key(Title(at)), at});
    at += CompactSize(Compact(at));
  }
  const auto less = [&](const Entry& a, const Entry& b) {
    if (!(a.key == b.key)) return a.key < b.key;
    // Equal keys that hold the whole title mean equal titles; only longer titles have to be read
    // in full.
    return !a.key.Whole() && Title(a.ref) < Title(b.ref);
  };
  // A large run is sorted in four parts at once, which are then merged.
  const size_t parts = entries.size() >= (1u << 16) ? 4 : 1;
  std::vector<size_t> bounds;
  // For 70000 entries the bounds are 0, 17500, 35000, 52500 and 70000. The ranges do not overlap,
  // so the threads can sort them without a lock; this thread takes the first.
  for (size_t k = 0; k <= parts; ++k) bounds.push_back(entries.size() * k / parts);
  std::vector<std::thread> sorters;
  for (size_t k = 1; k < parts; ++k)
    sorters.emplace_back([&, k] { std::sort(entries.begin() + bounds[k], entries.begin() + bounds[k + 1], less); });
  std::sort(entries.begin(), entries.begin() + bounds[1], less);
  for (std::thread& t : sorters) t.join();
  std::vector<uint32_t> refs;
  refs.reserve(entries.size());
  std::vector<size_t> at(bounds.begin(), bounds.end() - 1);
  while (refs.size() < entries.size()) {
    // `parts` stands for "none chosen yet". Each round takes the smallest head among the parts not
    // yet used up.
    size_t best = parts;
    for (size_t k = 0; k < parts; ++k)
      if (at[k] < bounds[k + 1] && (best == parts || less(entries[at[k]], entries[at[best]]))) best = k;
    refs.push_back(entries[at[best]++].ref);
  }
  return refs;
}

// Builds from loaded_ only: entry i becomes the ref of loaded record i, so inserted records would
// be lost here. 100 records give leaves of 48, 48 and 4.
void IndexSequence::Build() {
  // Leaves, then each level of inner nodes above them, filled left to right.
  Free(root_, height_);
  root_ = first_ = nullptr;
  struct Made {
    void* node;
    uint32_t count;
    TitleKey lastKey;
    uint32_t lastRef;
  };
  std::vector<Made> level;
  Leaf* previous = nullptr;
  for (size_t i = 0; i < size_; ++i) {
    const uint32_t ref = kLoaded | static_cast<uint32_t>(i);
    if (previous == nullptr || previous->n == kLoadedFill) {
      Leaf* leaf = new Leaf;
      if (previous) previous->next = leaf;
      else first_ = leaf;
      previous = leaf;
      level.push_back({leaf, 0, {}, 0});
    }
    const TitleKey key = Key(Title(ref));
    previous->keys[previous->n] = key;
    previous->refs[previous->n] = ref;
    ++previous->n;
    level.back().count++;
    level.back().lastKey = key;
    level.back().lastRef = ref;
  }
  if (level.empty()) {
    // An empty index still gets a leaf, so that Bound and InsertInto have a node to start from.
    root_ = first_ = new Leaf;
    height_ = 0;
    return;
  }
  height_ = 0;
  while (level.size() > 1) {
    std::vector<Made> above;
    for (size_t i = 0; i < level.size(); ++i) {
      // Inner nodes are filled to three quarters, so that early leaf splits find room in their
      // parents.
      if (i % (kInnerSize * 3 / 4) == 0) {
        Inner* inner = new Inner;
        inner->leaves = height_ == 0;
        above.push_back({inner, 0, {}, 0});
      }
      Inner* inner = static_cast<Inner*>(above.back().node);
      inner->kids[inner->n] = level[i].node;
      inner->counts[inner->n] = level[i].count;
      inner->lastKeys[inner->n] = level[i].lastKey;
      inner->lastRefs[inner->n] = level[i].lastRef;
      ++inner->n;
      above.back().count += level[i].count;
      above.back().lastKey = level[i].lastKey;
      above.back().lastRef = level[i].lastRef;
    }
    level = std::move(above);
    ++height_;
  }
  root_ = level.front().node;
}

// Returns the record's offset over all blocks, which stays valid as blocks are added. A title of
// 12 bytes and categories of 20 take 42 bytes instead of 130.
uint32_t IndexSequence::AddCompact(const db::RecordBytes& b) {
  // A record as Serialize writes it (lengths up to 60, zeros after each value) is kept as its
  // fields; any other is kept whole.
  const uint8_t titleSize = b[kTitleOffset], categoriesSize = b[kCategoriesOffset];
  static constexpr uint8_t kZeros[kFieldCapacity] = {};
  // The two length checks come first because the subtractions in the comparisons rely on them.
  // Bytes after a value that are not zero would be lost in the short form, hence the test.
  const bool fields = titleSize <= kFieldCapacity && categoriesSize <= kFieldCapacity &&
                      std::memcmp(b.data() + kTitleOffset + 1 + titleSize, kZeros, kFieldCapacity - titleSize) == 0 &&
                      std::memcmp(b.data() + kCategoriesOffset + 1 + categoriesSize, kZeros, kFieldCapacity - categoriesSize) == 0;
  const uint32_t size = fields ? 10u + titleSize + categoriesSize : 1u + db::kRecordSize;
  // An entry that does not fit in the rest of the block starts a new one, so each entry lies in
  // one piece.
  if (blocks_.empty() || blockUsed_.back() + size > kArenaBlock) {
    blocks_.push_back(std::make_unique<uint8_t[]>(kArenaBlock));
    blockUsed_.push_back(0);
  }
  const uint32_t ref = static_cast<uint32_t>(blocks_.size() - 1) * kArenaBlock + blockUsed_.back();
  uint8_t* c = blocks_.back().get() + blockUsed_.back();
  if (fields) {
    c[0] = titleSize;
    c[1] = categoriesSize;
    std::memcpy(c + 2, b.data() + kTextOffsetOffset, 8);
    std::memcpy(c + 10, b.data() + kTitleOffset + 1, titleSize);
    std::memcpy(c + 10 + titleSize, b.data() + kCategoriesOffset + 1, categoriesSize);
  } else {
    c[0] = kWholeRecord;
    std::memcpy(c + 1, b.data(), db::kRecordSize);
  }
  blockUsed_.back() += size;
  arenaEnd_ = ref + size;
  return ref;
}

// `bytes` must have room for a whole record, but is filled only for the short form. Otherwise the
// result points into the stored data, so callers must use the returned pointer and not the buffer.
const uint8_t* IndexSequence::Record(uint32_t ref, uint8_t* bytes) const {
  if (ref & kLoaded) return loaded_.data() + static_cast<size_t>(ref & ~kLoaded) * db::kRecordSize;
  const uint8_t* c = Compact(ref);
  if (c[0] == kWholeRecord) return c + 1;
  std::memset(bytes, 0, db::kRecordSize);
  bytes[kTitleOffset] = c[0];
  std::memcpy(bytes + kTitleOffset + 1, c + 10, c[0]);
  bytes[kCategoriesOffset] = c[1];
  std::memcpy(bytes + kCategoriesOffset + 1, c + 10 + c[0], c[1]);
  std::memcpy(bytes + kTextOffsetOffset, c + 2, 8);
  return bytes;
}

std::string_view IndexSequence::Title(uint32_t ref) const {
  const uint8_t* b;
  if (ref & kLoaded) {
    b = loaded_.data() + static_cast<size_t>(ref & ~kLoaded) * db::kRecordSize;
  } else {
    const uint8_t* c = Compact(ref);
    if (c[0] != kWholeRecord) return std::string_view(reinterpret_cast<const char*>(c) + 10, c[0]);
    b = c + 1;
  }
  // A length byte above the capacity is cut to it, so that a damaged record cannot make the view
  // run past its field: 200 gives 60.
  return std::string_view(reinterpret_cast<const char*>(b) + 1, b[0] > db::kFieldCapacity ? db::kFieldCapacity : b[0]);
}

// Without orEqual the result is the number of entries smaller than the title; with it, equal ones
// count too. For A, B, B, C and the title B these are 1 and 3. Needs a sorted index, since both
// levels of the search halve their range.
size_t IndexSequence::Bound(std::string_view title, TitleKey key, bool orEqual, bool* equal) const {
  // Goes before an entry when the title is smaller (orEqual: not greater) than the entry's.
  const auto before = [&](TitleKey k, uint32_t ref) {
    const int c = Compare(title, key, k, ref);
    return orEqual ? c < 0 : c <= 0;
  };
  size_t position = 0;
  const void* node = root_;
  for (int h = height_; h > 0; --h) {
    const Inner* inner = static_cast<const Inner*>(node);
    int lo = 0, hi = inner->n;  // the first child whose last record the title goes before
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (before(inner->lastKeys[mid], inner->lastRefs[mid])) hi = mid;
      else lo = mid + 1;
    }
    // The title goes after the last record of the last child, so it belongs at the end of the
    // index.
    if (lo == inner->n) {
      if (equal) *equal = false;
      return size_;
    }
    for (int i = 0; i < lo; ++i) position += inner->counts[i];
    node = inner->kids[lo];
  }
  const Leaf* leaf = static_cast<const Leaf*>(node);
  int lo = 0, hi = leaf->n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (before(leaf->keys[mid], leaf->refs[mid])) hi = mid;
    else lo = mid + 1;
  }
  if (equal) *equal = lo < leaf->n && Compare(title, key, leaf->keys[lo], leaf->refs[lo]) == 0;
  return position + static_cast<size_t>(lo);
}

db::TitlePosition IndexSequence::Find(std::string_view title, bool needPosition) const {
  // In the hash mode the position is always 0 and only `duplicate` has a meaning.
  if (!titles_.empty()) return db::TitlePosition{0, HasTitle(title)};
  if (!sorted_) return FindByWalk(title);
  // On a sorted index the coarse step stops at the last multiple of 50 below the first greater
  // title, and the fine step stops at the first title not smaller, but never before that start.
  const TitleKey key = Key(title);
  bool there = false;
  const size_t lower = Bound(title, key, false, &there);
  if (there && !needPosition) return db::TitlePosition{0, true};
  const size_t upper = there ? Bound(title, key, true, nullptr) : lower;
  // The start matters only for long runs of equal titles. With equal titles at 40 to 102, lower is
  // 40, upper 103 and start 100, so the result is 100. With a single match at 73 the start is 50
  // and the result 73.
  const size_t start = upper == 0 ? 0 : (upper - 1) / kCoarseStep * kCoarseStep;
  db::TitlePosition result;
  result.position = static_cast<int32_t>(std::max(lower, start));
  result.duplicate = there;
  return result;
}

const IndexSequence::Leaf* IndexSequence::LeafAt(size_t position, int& at) const {
  const void* node = root_;
  for (int h = height_; h > 0; --h) {
    const Inner* inner = static_cast<const Inner*>(node);
    // Stops at the last child, so a position equal to the size gives the last leaf with `at` one
    // past its entries.
    int i = 0;
    while (i + 1 < inner->n && position >= inner->counts[i]) position -= inner->counts[i++];
    node = inner->kids[i];
  }
  at = static_cast<int>(position);
  return static_cast<const Leaf*>(node);
}

// Used when the titles are out of order, where the answer depends on which entries are visited, so
// halving would not give the same one. `duplicate` tells only of the entry where the walk stops.
db::TitlePosition IndexSequence::FindByWalk(std::string_view title) const {
  // A cursor over the leaves that moves forward only.
  const Leaf* leaf = first_;
  int at = 0;
  size_t position = 0;
  auto advance = [&](size_t k) {
    position += k;
    at += static_cast<int>(k);
    // Also skips an empty leaf. At the end of the index `leaf` becomes null, so here() may be
    // called only while position is below size_.
    while (leaf != nullptr && at >= leaf->n) {
      at -= leaf->n;
      leaf = leaf->next;
    }
  };
  auto here = [&]() { return Title(leaf->refs[at]); };
  advance(0);
  // Coarse step.
  size_t start = 0;
  for (;;) {
    start = position;
    // Stops before a stride that would reach the end, so the entry looked at next exists.
    if (position + kCoarseStep >= size_) break;
    advance(kCoarseStep);
    if (title < here()) break;
  }
  // Fine step from `start`.
  leaf = LeafAt(start, at);
  position = start;
  advance(0);
  while (position < size_ && title > here()) advance(1);
  db::TitlePosition result;
  result.position = static_cast<int32_t>(position);
  result.duplicate = position < size_ && here() == title;
  return result;
}

// `position` counts from the start of this node. Returns true when the node split, with `split`
// filled for the caller to link in. Nodes are split as soon as they are full, so on entry there is
// room for one more.
bool IndexSequence::InsertInto(void* node, int height, size_t position, TitleKey key, uint32_t ref, Split& split) {
  if (height == 0) {
    Leaf* leaf = static_cast<Leaf*>(node);
    const int at = static_cast<int>(position);
    std::memmove(leaf->keys + at + 1, leaf->keys + at, sizeof(TitleKey) * static_cast<size_t>(leaf->n - at));
    std::memmove(leaf->refs + at + 1, leaf->refs + at, sizeof(uint32_t) * static_cast<size_t>(leaf->n - at));
    leaf->keys[at] = key;
    leaf->refs[at] = ref;
    ++leaf->n;
    if (leaf->n < kLeafSize) return false;
    Leaf* right = new Leaf;
    // A run of inserts at one end of a leaf (a sorted file) leaves full leaves behind it.
    const int half = at == leaf->n - 1 ? leaf->n - 1 : at == 0 ? 1 : leaf->n / 2;
    right->n = leaf->n - half;
    std::memcpy(right->keys, leaf->keys + half, sizeof(TitleKey) * static_cast<size_t>(right->n));
    std::memcpy(right->refs, leaf->refs + half, sizeof(uint32_t) * static_cast<size_t>(right->n));
    leaf->n = half;
    right->next = leaf->next;
    leaf->next = right;
    split.right = right;
    split.count = static_cast<uint32_t>(right->n);
    split.lastKey = right->keys[right->n - 1];
    split.lastRef = right->refs[right->n - 1];
    return true;
  }
  Inner* inner = static_cast<Inner*>(node);
  int i = 0;
  while (i + 1 < inner->n && position > inner->counts[i]) position -= inner->counts[i++];
  // `position` may equal the child's count: the record goes at that child's end.
  if (position > inner->counts[i]) position = inner->counts[i];
  const bool atEnd = position == inner->counts[i];
  Split below;
  const bool splitBelow = InsertInto(inner->kids[i], height - 1, position, key, ref, below);
  ++inner->counts[i];
  // The new record is now the child's last, and Bound steers by these last keys. If the child
  // split, the new last record arrives in `below` instead.
  if (atEnd && !splitBelow) {
    inner->lastKeys[i] = key;
    inner->lastRefs[i] = ref;
  }
  if (!splitBelow) return false;
  // The count already includes the new record: a child of 12 becomes 13, and after giving 6 to its
  // right half keeps 7.
  inner->counts[i] -= below.count;
  // The left half's last record, now that the right half went.
  if (inner->leaves) {
    const Leaf* left = static_cast<const Leaf*>(inner->kids[i]);
    inner->lastKeys[i] = left->keys[left->n - 1];
    inner->lastRefs[i] = left->refs[left->n - 1];
  } else {
    const Inner* left = static_cast<const Inner*>(inner->kids[i]);
    inner->lastKeys[i] = left->lastKeys[left->n - 1];
    inner->lastRefs[i] = left->lastRefs[left->n - 1];
  }
  const int at = i + 1;
  const size_t move = static_cast<size_t>(inner->n - at);
  std::memmove(inner->counts + at + 1, inner->counts + at, sizeof(uint32_t) * move);
  std::memmove(inner->lastKeys + at + 1, inner->lastKeys + at, sizeof(TitleKey) * move);
  std::memmove(inner->lastRefs + at + 1, inner->lastRefs + at, sizeof(uint32_t) * move);
  std::memmove(inner->kids + at + 1, inner->kids + at, sizeof(void*) * move);
  inner->counts[at] = below.count;
  inner->lastKeys[at] = below.lastKey;
  inner->lastRefs[at] = below.lastRef;
  inner->kids[at] = below.right;
  ++inner->n;
  if (inner->n < kInnerSize) return false;
  Inner* right = new Inner;
  right->leaves = inner->leaves;
  // The same uneven split as in a leaf, judged by where the new child went. That is never 0, since
  // a right half goes after its left one, so 1 is the lowest place.
  const int half = at == inner->n - 1 ? inner->n - 1 : at == 1 ? 1 : inner->n / 2;
  right->n = inner->n - half;
  const size_t n = static_cast<size_t>(right->n);
  std::memcpy(right->counts, inner->counts + half, sizeof(uint32_t) * n);
  std::memcpy(right->lastKeys, inner->lastKeys + half, sizeof(TitleKey) * n);
  std::memcpy(right->lastRefs, inner->lastRefs + half, sizeof(uint32_t) * n);
  std::memcpy(right->kids, inner->kids + half, sizeof(void*) * n);
  inner->n = half;
  split.right = right;
  split.count = 0;
  for (int k = 0; k < right->n; ++k) split.count += right->counts[k];
  split.lastKey = right->lastKeys[right->n - 1];
  split.lastRef = right->lastRefs[right->n - 1];
  return true;
}

// The position is ignored in the hash mode. In the tree, sorted_ is not checked again, so on a
// sorted index the position has to come from Find for the same title, with no insert in between;
// another could break the order Bound relies on.
void IndexSequence::Insert(size_t position, const db::RecordBytes& bytes) {
  if (position > size_) position = size_;
  const uint32_t ref = AddCompact(bytes);
  if (!titles_.empty()) {
    AddTitle(ref);
    ++size_;
    return;
  }
  const TitleKey key = Key(Title(ref));
  Split split;
  if (InsertInto(root_, height_, position, key, ref, split)) {
    // The root split: a new root above its two halves.
    Inner* root = new Inner;
    root->leaves = height_ == 0;
    root->n = 2;
    root->kids[0] = root_;
    root->kids[1] = split.right;
    root->counts[1] = split.count;
    // size_ does not include the new record yet. With 100 records before the insert and 1 in the
    // right half, the left half has 100.
    root->counts[0] = static_cast<uint32_t>(size_ + 1 - split.count);
    root->lastKeys[1] = split.lastKey;
    root->lastRefs[1] = split.lastRef;
    if (height_ == 0) {
      const Leaf* left = static_cast<const Leaf*>(root_);
      root->lastKeys[0] = left->keys[left->n - 1];
      root->lastRefs[0] = left->refs[left->n - 1];
    } else {
      const Inner* left = static_cast<const Inner*>(root_);
      root->lastKeys[0] = left->lastKeys[left->n - 1];
      root->lastRefs[0] = left->lastRefs[left->n - 1];
    }
    root_ = root;
    ++height_;
  }
  ++size_;
}

}  // namespace plumo::db
