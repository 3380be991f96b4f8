// Recipe text reader over any bytes: the line reader (from memory and from a file read in small
// chunks), the line counter, the line kinds, blocks, and the text and log lines made of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "exchange/recipe_text_reader.h"

using namespace plumo::exchange;

namespace {
size_t Walk(RecipeTextReader& reader) {
  ImportBlock block;
  int64_t lines = 0;
  size_t bytes = 0;
  std::string out;
  while (ReadBlock(reader, block, lines)) {
    out.clear();
    if (block.Valid()) AppendBlockText(block, out);
    AppendBlockLines(block, out);
    if (block.state.title.size() > kMaxFieldValue || block.state.categories.size() > kMaxFieldValue) std::abort();
    for (size_t i = 0; i < block.LineCount(); ++i)
      if (block.Line(i).size() > kMaxImportLine) std::abort();
    bytes += out.size();
  }
  return bytes + static_cast<size_t>(lines);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RecipeTextReader inMemory(bytes);
  size_t a = Walk(inMemory);

  static int fd = memfd_create("fuzz-recipe-text", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  lseek(fd, 0, SEEK_SET);
  RecipeTextReader fromFile(fd, static_cast<int64_t>(size), size == 0 ? 1 : 1 + data[0] % 40);
  size_t b = Walk(fromFile);
  if (a != b) std::abort();  // chunking must not change what is read

  // The counter gives the reader's lines and lengths, whatever the chunks.
  std::vector<size_t> lengths;
  RecipeTextReader again(bytes);
  for (std::string_view line; again.Next(line);) lengths.push_back(line.size());
  LineCounter counter;
  size_t k = 0;
  auto onLine = [&](size_t n) {
    if (k >= lengths.size() || lengths[k] != n) std::abort();
    ++k;
  };
  const size_t chunk = size == 0 ? 1 : 1 + data[size - 1] % 100;
  for (size_t at = 0; at < size && counter.Feed(bytes.data() + at, std::min(chunk, size - at), onLine);) at += chunk;
  counter.Finish(onLine);
  if (k != lengths.size()) std::abort();
  return 0;
}
