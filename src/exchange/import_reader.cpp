// Reading ahead for an import on helper threads: line lengths, blocks in batches, the index.
#include "exchange/import_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "db/recipe_record.h"
#include "exchange/recipe_text_reader.h"
#include "platform/file_ops.h"
#include "platform/output_guard.h"

namespace plumo::exchange {

namespace {

constexpr int64_t kReadChunk = 256 << 10;

// Reads the next block straight into the batch: the lines of its text (those from the body start
// on, which makes the block valid) as they are stored, and its raw lines when a log may take
// them. The same blocks as ReadBlock gives, without holding the block's lines twice. False when
// the file had no line left.
bool ReadBlockInto(RecipeTextReader& reader, int64_t& linesRead, bool rawOfValid, bool rawOfInvalid,
                   BlockState& state, std::string& raw, BlockBatch& batch) {
  state.haveTitle = state.haveCategories = state.haveBody = false;
  state.title.clear();
  state.categories.clear();
  raw.clear();
  const bool keepRaw = rawOfValid || rawOfInvalid;
  std::string& out = batch.bytes;
  ReadAheadBlock b;
  b.text = out.size();
  std::string_view line;
  bool any = false;
  while (reader.Next(line)) {
    any = true;
    ++linesRead;
    if (keepRaw) {
      raw.append(line);
      raw.append("\r\n");
    }
    const LineKind kind = ClassifyLine(line, state);
    if (kind == LineKind::End) break;
    if (!state.haveBody) continue;
    // The body start loses one leading space, every later text line up to two.
    if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    if (kind != LineKind::BodyStart && !line.empty() && line[0] == ' ') line.remove_prefix(1);
    out.append(line);
    out.append("\r\n");
  }
  if (!any) return false;
  b.valid = state.haveTitle && state.haveCategories && state.haveBody;
  b.textSize = out.size() - b.text;
  b.title = out.size();
  out.append(state.title);
  b.titleSize = state.title.size();
  b.categories = out.size();
  out.append(state.categories);
  b.categoriesSize = state.categories.size();
  b.raw = out.size();
  if (b.valid ? rawOfValid : rawOfInvalid) out.append(raw);
  b.rawSize = out.size() - b.raw;
  b.linesRead = linesRead;
  batch.blocks.push_back(b);
  return true;
}

}  // namespace

// Reads and splits the import file into batches of blocks, for the block loop.
std::unique_ptr<ReadAhead<BlockBatch>> ReadBlocksAhead(int fd, int64_t size, bool rawOfValid, bool rawOfInvalid) {
  constexpr size_t kBatchBytes = 512 << 10;
  struct State {
    std::unique_ptr<RecipeTextReader> reader;
    BlockState block;
    std::string raw;
    int64_t linesRead = 0;
  };
  auto state = std::make_shared<State>();
  return std::make_unique<ReadAhead<BlockBatch>>(16, [=](BlockBatch& batch) {
    batch.bytes.clear();
    batch.blocks.clear();
    batch.last = false;
    batch.error = 0;
    try {
      if (!state->reader) state->reader = std::make_unique<RecipeTextReader>(fd, size, kReadChunk);
      while (batch.bytes.size() < kBatchBytes) {
        if (!ReadBlockInto(*state->reader, state->linesRead, rawOfValid, rawOfInvalid, state->block, state->raw,
                           batch)) {
          batch.last = true;
          batch.error = state->reader->error();
          return false;
        }
      }
      return true;
    } catch (const std::bad_alloc&) {
      batch.last = true;
      batch.error = ENOMEM;
      return false;
    }
  });
}

std::unique_ptr<ReadAhead<LineLengths>> CountLinesAhead(int fd, int64_t size) {
  constexpr size_t kLinesPerItem = 1 << 16;
  struct State {
    LineCounter counter;
    std::vector<char> chunk;
    int64_t done = 0;
  };
  auto state = std::make_shared<State>();
  return std::make_unique<ReadAhead<LineLengths>>(8, [=](LineLengths& item) {
    item.lengths.clear();
    item.error = 0;
    auto onLine = [&](size_t n) { item.lengths.push_back(static_cast<uint8_t>(n)); };
    try {
      if (state->chunk.empty()) state->chunk.resize(kReadChunk);
      while (item.lengths.size() < kLinesPerItem) {
        if (state->done >= size || state->counter.ended()) {
          state->counter.Finish(onLine);
          return false;
        }
        ssize_t got = ::pread(fd, state->chunk.data(), static_cast<size_t>(std::min<int64_t>(size - state->done, kReadChunk)),
                              static_cast<off_t>(state->done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          item.error = errno;
          return false;
        }
        if (got == 0) {  // the file shrank under us
          state->done = size;
          continue;
        }
        state->done += got;
        state->counter.Feed(state->chunk.data(), static_cast<size_t>(got), onLine);
      }
      return true;
    } catch (const std::bad_alloc&) {
      item.error = ENOMEM;
      return false;
    }
  });
}

bool ReadIndexFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  platform::Fd in(platform::OpenRegularFile(path, O_RDONLY));
  if (in.get() < 0) return false;
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return false;
  size_t whole = static_cast<size_t>(st.st_size) / db::kRecordSize * db::kRecordSize;
  out.resize(whole);
  size_t done = 0;
  while (done < whole) {
    ssize_t n = platform::ReadAt(in.get(), out.data() + done, whole - done, static_cast<off_t>(done));
    if (n < 0) return false;
    if (n == 0) break;  // shrank under us: keep the whole records read
    done += static_cast<size_t>(n);
  }
  out.resize(done / db::kRecordSize * db::kRecordSize);
  return true;
}

}  // namespace plumo::exchange
