#pragma once
// The import's reading side, on helper threads: the counting pass's line lengths and the blocks of
// the import file in batches, read and split ahead of the run; and the index read whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/read_ahead.h"

namespace plumo::exchange {

// One block as the run needs it, read ahead: its values and, in the bytes of its batch, its
// title, categories, text (as stored) and raw lines (as logged, only when that log is in use).
struct ReadAheadBlock {
  bool valid = false;
  size_t title = 0, titleSize = 0;
  size_t categories = 0, categoriesSize = 0;
  size_t text = 0, textSize = 0;
  size_t raw = 0, rawSize = 0;
  int64_t linesRead = 0;  // lines of the file read up to the end of this block
};

struct BlockBatch {
  std::string bytes;
  std::vector<ReadAheadBlock> blocks;
  int64_t lines = 0;  // lines of the piece of the file the batch holds
  bool last = false;
  int error = 0;  // errno of a read failure that ended the file early (last batch only)
  std::string_view View(size_t from, size_t size) const { return std::string_view(bytes).substr(from, size); }
};

// Line lengths of the counting pass (cut to 255, so a byte each), counted ahead of the pass.
struct LineLengths {
  std::vector<uint8_t> lengths;
  int error = 0;  // errno of a read failure that ended the count (last item only)
};

// Both split the file into pieces of about `pieceBytes` (0: the normal size), read on several
// threads at once and handed over in order, so the run gets what one reader would give.
using BlockSource = ParallelReadAhead<BlockBatch>;
// Reads and splits the import file (fd, of `size` bytes) into batches of blocks, a batch a piece
// that begins with a block, for the block loop; the raw lines of valid or invalid blocks are kept
// when their log is in use.
std::unique_ptr<BlockSource> ReadBlocksAhead(int fd, int64_t size, bool rawOfValid, bool rawOfInvalid,
                                             int64_t pieceBytes = 0);
// Counts the lines of the import file ahead of the counting pass, an item a piece that begins
// with a line.
std::unique_ptr<ParallelReadAhead<LineLengths>> CountLinesAhead(int fd, int64_t size, int64_t pieceBytes = 0);

// The whole records of PLUMO.IDX at path (a trailing partial record is dropped). False (errno
// set) when it cannot be opened or read.
bool ReadIndexFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace plumo::exchange
