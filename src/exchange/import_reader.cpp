// Reading ahead for an import on helper threads: line lengths, blocks in batches, the index.
#include "exchange/import_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <thread>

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

// Pieces of about this size are read by up to kMostWorkers threads at once, kAhead of them at most
// ahead of the run, so what is read ahead stays a few megabytes whatever the file.
constexpr int64_t kPieceBytes = 1 << 20;
constexpr int kMostWorkers = 4;
constexpr size_t kAhead = 8;

// Threads for a file of `size` bytes read in pieces of `pieceBytes`: no more than it has pieces,
// so that a run of many small files starts few threads.
int Workers(int64_t size, int64_t pieceBytes) {
  const unsigned cores = std::thread::hardware_concurrency();
  const int most = cores <= 2 ? 1 : static_cast<int>(std::min<unsigned>(kMostWorkers, cores - 1));
  return static_cast<int>(std::clamp<int64_t>((size + pieceBytes - 1) / pieceBytes, 1, most));
}

// The first line start after `at` (just past the first line end at or after it), where a piece
// may begin; -1 when the file ends first (its end, a Ctrl-Z, a read failure).
int64_t LineStartAfter(int fd, int64_t at, int64_t size) {
  char buffer[4096];
  bool afterCr = false;  // the last byte looked at was a CR
  while (at < size) {
    const ssize_t got = platform::ReadAt(fd, buffer, static_cast<size_t>(std::min<int64_t>(size - at, sizeof buffer)), at);
    if (got <= 0) return -1;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (afterCr) return c == '\n' ? at + i + 1 : at + i;  // a LF right after a CR is part of its line end
      if (c == 26) return -1;
      if (c == '\n') return at + i + 1;
      afterCr = c == '\r';
    }
    at += got;
  }
  return -1;
}

// The first block start after `at`: past the first line there that is an end line whatever the
// block before it holds (no "Title:" or "Categories:" in it); -1 when the file ends first.
int64_t BlockStartAfter(int fd, int64_t at, int64_t size) {
  const int64_t start = LineStartAfter(fd, at, size);
  if (start < 0) return -1;
  RecipeTextReader reader(fd, start, size - start, 4096);
  std::string_view line;
  while (reader.Next(line)) {
    if (IsEndLine(line) && line.find("Title:") == std::string_view::npos &&
        line.find("Categories:") == std::string_view::npos)
      return reader.endedByCtrlZ() ? -1 : reader.Tell();
  }
  return -1;
}

// The pieces of a file, each from where the last ended to the first start `start(fd, at, size)`
// gives after `pieceBytes` more, the last to the end of the file.
struct Pieces {
  int fd;
  int64_t size;
  int64_t pieceBytes;
  int64_t (*start)(int fd, int64_t at, int64_t size);
  int64_t at = 0;
  bool Next(int64_t& from, int64_t& to) {
    if (at >= size && !(at == 0 && size == 0)) return false;
    from = at;
    const int64_t next = size - at > pieceBytes ? start(fd, at + pieceBytes - 1, size) : -1;
    to = next < 0 || next >= size ? size : next;
    at = to;
    if (size == 0) at = 1;  // an empty file is one empty piece
    return true;
  }
};

}  // namespace

// Reads and splits the import file into batches of blocks, a piece at a time, for the block loop.
std::unique_ptr<BlockSource> ReadBlocksAhead(int fd, int64_t size, bool rawOfValid, bool rawOfInvalid,
                                             int64_t pieceBytes) {
  auto pieces = std::make_shared<Pieces>(Pieces{fd, size, pieceBytes > 0 ? pieceBytes : kPieceBytes, BlockStartAfter});
  auto linesBefore = std::make_shared<int64_t>(0);
  return std::make_unique<BlockSource>(
      Workers(size, pieces->pieceBytes), kAhead, [pieces](int64_t& from, int64_t& to) { return pieces->Next(from, to); },
      [=](BlockBatch& batch, int64_t from, int64_t to) {
        batch.bytes.clear();
        batch.blocks.clear();
        batch.last = false;
        batch.error = 0;
        batch.lines = 0;
        try {
          RecipeTextReader reader(fd, from, to - from, kReadChunk);
          BlockState block;
          std::string raw;
          while (ReadBlockInto(reader, batch.lines, rawOfValid, rawOfInvalid, block, raw, batch)) {
          }
          // The file ends in this piece: at its end, or early at a Ctrl-Z or a failed read.
          batch.error = reader.error();
          batch.last = to >= size || reader.endedByCtrlZ() || batch.error != 0 || reader.Tell() < to;
        } catch (const std::bad_alloc&) {
          batch.last = true;
          batch.error = ENOMEM;
        }
        return !batch.last;
      },
      [linesBefore](BlockBatch& batch) {
        // A piece counts its lines from its start; the run counts them from the file's.
        for (ReadAheadBlock& b : batch.blocks) b.linesRead += *linesBefore;
        *linesBefore += batch.lines;
      });
}

std::unique_ptr<ParallelReadAhead<LineLengths>> CountLinesAhead(int fd, int64_t size, int64_t pieceBytes) {
  auto pieces = std::make_shared<Pieces>(Pieces{fd, size, pieceBytes > 0 ? pieceBytes : kPieceBytes, LineStartAfter});
  return std::make_unique<ParallelReadAhead<LineLengths>>(
      Workers(size, pieces->pieceBytes), kAhead, [pieces](int64_t& from, int64_t& to) { return pieces->Next(from, to); },
      [fd, size](LineLengths& item, int64_t from, int64_t to) {
        item.lengths.clear();
        item.error = 0;
        LineCounter counter;
        auto onLine = [&](size_t n) { item.lengths.push_back(static_cast<uint8_t>(n)); };
        try {
          std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(kReadChunk, std::max<int64_t>(to - from, 1))));
          for (int64_t done = from; done < to && !counter.ended();) {
            const ssize_t got = platform::ReadAt(fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(to - done, static_cast<int64_t>(chunk.size()))), done);
            if (got < 0) {
              item.error = errno;
              return false;
            }
            if (got == 0) return false;  // the file shrank under us
            done += got;
            counter.Feed(chunk.data(), static_cast<size_t>(got), onLine);
          }
          const bool ended = counter.ended();
          counter.Finish(onLine);
          return !ended && to < size;
        } catch (const std::bad_alloc&) {
          item.error = ENOMEM;
          return false;
        }
      },
      [](LineLengths&) {});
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
