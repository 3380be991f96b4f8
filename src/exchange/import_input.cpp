// The files an import is given, their kinds and encodings, made ready as recipe text.
#include "exchange/import_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "exchange/foreign_recipe.h"
#include "exchange/mastercook_reader.h"
#include "exchange/web_recipe_reader.h"
#include "platform/mapped_file.h"
#include "platform/output_guard.h"

namespace plumo::exchange {
namespace {

namespace fs = std::filesystem;

std::string Extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

InputKind KindOf(const std::string& path, std::string_view bytes) {
  const std::string ext = Extension(path);
  if (ext == ".html" || ext == ".htm") return InputKind::WebPage;
  if (ext == ".json" || ext == ".jsonld") return InputKind::Json;
  if (ext == ".mx2") return InputKind::MasterCookXml;
  std::string_view head = bytes.substr(0, 4096);
  if (head.find("<mx2") != std::string_view::npos && head.find("<?xml") != std::string_view::npos) return InputKind::MasterCookXml;
  if (HasMasterCookHeader(head)) return InputKind::MasterCookText;
  return InputKind::RecipeText;
}

// A folder's file is a recipe file when it holds recipes of a kind the import reads.
bool IsRecipeFile(const std::string& path) {
  platform::MappedFile file;
  if (!file.Open(path)) return false;
  std::string_view bytes(file.data(), file.size());
  switch (KindOf(path, bytes)) {
    case InputKind::WebPage:
    case InputKind::Json: return LooksLikeRecipeData(bytes);
    case InputKind::MasterCookText:
    case InputKind::MasterCookXml: return true;
    case InputKind::RecipeText: break;
  }
  return bytes.find("Title:") != std::string_view::npos && bytes.find("Categories:") != std::string_view::npos;
}

struct Walk {
  const std::string& programDir;
  const std::function<bool()>& stopRequested;
  dev_t device = 0;
  ImportFileList& out;
  bool Stop() {
    if (!out.stopped && stopRequested && stopRequested()) out.stopped = true;
    return out.stopped;
  }
};

void ListFolder(const fs::path& folder, Walk& walk) {
  ImportFileList& out = walk.out;
  const std::string& programDir = walk.programDir;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (walk.Stop()) return;
    entries.push_back(*it);
  }
  if (ec) {
    out.unreadable.push_back(platform::FailureOf(folder.string(), ec.value()));
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  for (const fs::directory_entry& e : entries) {
    if (walk.Stop()) return;
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code sec;
    // Links are followed to files, not to folders: a loop of links cannot make the walk endless.
    if (e.is_directory(sec) && !e.is_symlink(sec)) {
      struct stat st{};
      if (::lstat(e.path().c_str(), &st) == 0 && st.st_dev == walk.device) ListFolder(e.path(), walk);
    } else if (e.is_regular_file(sec)) {
      const std::string file = e.path().string();
      const bool own = !programDir.empty() && (e.path().parent_path() == fs::path(programDir).parent_path() ||
                                               platform::RefuseOutputPath(programDir, file));
      if (!own && IsRecipeFile(file)) out.files.push_back(file);
      else ++out.skipped;
    }
  }
}

// An unlinked memory file holding the bytes, read from its start.
// A failure is named by `path`, the first file whose text it holds.
std::shared_ptr<platform::Fd> MemoryFile(const std::string& bytes, const std::string& path, platform::Failure& failure) {
  auto fd = std::make_shared<platform::Fd>(::memfd_create("plumo-import", MFD_CLOEXEC));
  if (!fd->ok() || !platform::WriteAt(fd->get(), bytes.data(), bytes.size(), 0)) {
    failure = platform::FailureOf(path);
    return nullptr;
  }
  return fd;
}

// True when the text's last line is an end line ended by CR LF, or the text is empty.
bool EndsWithEndLine(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() < 7 || text.substr(text.size() - 2) != "\r\n") return false;
  text.remove_suffix(2);
  size_t start = text.rfind("\r\n");
  std::string_view line = start == std::string_view::npos ? text : text.substr(start + 2);
  if (line.substr(0, 5) != "-----" || line.find_first_of("\r\n") != std::string_view::npos) return false;
  return line.substr(5).find_first_of("- ") == std::string_view::npos;
}

// The encoding of a recipe text file, read in pieces so that a large file is never held whole.
// False (errno set) when it cannot be read; false with `stopped` set when asked to stop, which
// is asked before each piece, on the calling thread.
// Pieces of a megabyte, each with three bytes on either side, looked at on up to four threads
// while the calling thread hands them out.
bool DetectFileEncoding(int fd, int64_t size, TextEncoding& encoding, const std::function<bool()>& stopRequested,
                        bool& stopped) {
  constexpr int64_t kPiece = 1 << 20;
  constexpr int64_t kContext = 3;
  const int64_t pieces = (size + kPiece - 1) / kPiece;
  const unsigned cores = std::thread::hardware_concurrency();
  const int64_t workers = std::max<int64_t>(1, std::min<int64_t>({pieces, 4, cores > 1 ? cores : 1}));
  std::mutex mutex;
  std::condition_variable changed;
  int64_t handed = 0, taken = 0, done = 0;  // pieces handed out, taken by a worker, tallied
  bool last = false;                         // no more pieces are handed out
  int failed = 0;
  std::vector<EncodingTally> tallies(static_cast<size_t>(workers));
  const auto work = [&](EncodingTally& tally) {
    std::vector<char> buffer(static_cast<size_t>(kPiece + 2 * kContext));
    for (;;) {
      int64_t k;
      {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return taken < handed || last; });
        if (taken == handed || failed != 0) return;
        k = taken++;
      }
      const int64_t from = k * kPiece, to = std::min(size, from + kPiece);
      const int64_t start = std::max<int64_t>(0, from - kContext), end = std::min(size, to + kContext);
      size_t have = 0;
      int error = 0;
      while (error == 0 && have < static_cast<size_t>(end - start)) {
        const ssize_t got = platform::ReadAt(fd, buffer.data() + have, static_cast<size_t>(end - start) - have,
                                             start + static_cast<int64_t>(have));
        if (got <= 0) error = got < 0 && errno != 0 ? errno : EIO;  // a file that shrank under us too
        else have += static_cast<size_t>(got);
      }
      if (error == 0)
        tally.Add(TallyEncoding(std::string_view(buffer.data(), have), static_cast<size_t>(from - start),
                                static_cast<size_t>(to - start)));
      {
        std::lock_guard<std::mutex> hold(mutex);
        if (error != 0 && failed == 0) failed = error;
        ++done;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  // A file of one piece is looked at here: a run of many small files starts no thread for them.
  if (pieces > 1)
    for (int64_t w = 0; w < workers; ++w) threads.emplace_back(work, std::ref(tallies[static_cast<size_t>(w)]));
  for (int64_t k = 0; k < pieces; ++k) {
    if (stopRequested && stopRequested()) {
      stopped = true;
      break;
    }
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait(hold, [&] { return handed - done < 2 * workers || failed != 0; });
    if (failed != 0) break;
    ++handed;
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    last = true;
  }
  changed.notify_all();
  if (threads.empty() && handed > 0) work(tallies[0]);
  for (std::thread& t : threads) t.join();
  if (stopped) return false;
  if (failed != 0) {
    errno = failed;
    return false;
  }
  char head[3];
  const ssize_t got = platform::ReadAt(fd, head, sizeof head, 0);
  if (got < 0) return false;
  EncodingTally all;
  for (const EncodingTally& t : tallies) all.Add(t);
  encoding = DecideEncoding(std::string_view(head, static_cast<size_t>(got)), all);
  return true;
}

}  // namespace

const char* InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::WebPage: return "web page";
    case InputKind::Json: return "JSON-LD";
    case InputKind::MasterCookText: return "MasterCook text";
    case InputKind::MasterCookXml: return "MasterCook XML";
    case InputKind::RecipeText: break;
  }
  return "recipe text";
}

ImportFileList ListImportFiles(const std::vector<std::string>& paths, const std::string& programDir,
                               const std::function<bool()>& stopRequested) {
  ImportFileList out;
  for (const std::string& path : paths) {
    std::error_code ec;
    struct stat st{};
    if (fs::is_directory(path, ec) && ::stat(path.c_str(), &st) == 0) {
      Walk walk{programDir, stopRequested, st.st_dev, out};
      ListFolder(path, walk);
    } else {
      out.files.push_back(path);
    }
    if (out.stopped) break;
  }
  return out;
}

PreparedInput PrepareImportInput(const std::string& path, std::optional<TextEncoding> encoding,
                                 const std::function<bool()>& stopRequested) {
  PreparedInput in;
  in.path = path;
  const auto failed = [&] {
    in.failure = platform::FailureOf(path);
    return in;
  };
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return failed();
  // The kind is told from the name and the first bytes; a recipe text file in code page 437, the
  // common case, is then read once more in pieces for its encoding and never mapped.
  platform::Fd fd(platform::OpenRegularFile(path, O_RDONLY));
  if (!fd.ok()) return failed();
  char head[4096];
  const ssize_t headSize = platform::ReadAt(fd.get(), head, sizeof head, 0);
  if (headSize < 0) return failed();
  in.kind = KindOf(path, std::string_view(head, static_cast<size_t>(headSize)));
  if (in.kind == InputKind::RecipeText) {
    if (encoding) in.encoding = *encoding;
    else if (!DetectFileEncoding(fd.get(), static_cast<int64_t>(st.st_size), in.encoding, stopRequested, in.stopped))
      return in.stopped ? in : failed();
    if (in.encoding == TextEncoding::Cp437) return in;  // read as it is, byte for byte
  }
  fd.Reset(-1);
  platform::MappedFile file;
  if (!file.Open(path)) return failed();
  const std::string_view bytes(file.data(), file.size());
  std::string text;  // the converted recipe text, code page 437
  std::vector<ForeignRecipe> recipes;
  std::string why;
  switch (in.kind) {
    case InputKind::RecipeText: {
      // A Ctrl-Z ends a recipe text file: what follows it is never read, so it is not converted
      // either (nor can it end the texts of other files in the same memory file).
      text = ToCp437(bytes.substr(0, std::min(bytes.size(), bytes.find('\x1a'))), in.encoding, in.replaced);
      break;
    }
    case InputKind::WebPage:
    case InputKind::Json: {
      WebRecipes web = in.kind == InputKind::WebPage ? ReadWebPageRecipes(bytes) : ReadJsonRecipes(bytes);
      in.encoding = EncodingFromName(web.encoding).value_or(TextEncoding::Utf8);
      recipes = std::move(web.recipes);
      why = web.error;
      break;
    }
    case InputKind::MasterCookText:
    case InputKind::MasterCookXml: {
      MasterCookRecipes mc;
      if (in.kind == InputKind::MasterCookText) {
        in.encoding = encoding.value_or(DetectEncoding(bytes));
        mc = ReadMasterCookText(ToUtf8(bytes, in.encoding));
      } else {
        in.encoding = TextEncoding::Utf8;  // the XML declaration names it; the parser reads it
        mc = ReadMasterCookXml(bytes);
      }
      recipes = std::move(mc.recipes);
      why = mc.error;
      break;
    }
  }
  if (in.kind != InputKind::RecipeText) {
    if (recipes.empty()) {
      in.failure = platform::Refusal(path, why);
      return in;
    }
    in.recipes = static_cast<int32_t>(recipes.size());
    for (const ForeignRecipe& r : recipes) text += RecipeTextBlock(r, in.replaced);
  }
  in.converted = true;
  in.text = std::move(text);
  return in;
}

RunSources SourcesOf(const std::vector<PreparedInput>& inputs) {
  RunSources run;
  std::string pending;  // converted texts of files in a row
  std::string pendingPath;
  auto flush = [&] {
    if (pendingPath.empty()) return true;
    auto fd = MemoryFile(pending, pendingPath, run.failure);
    if (!fd) return false;
    run.sources.push_back({pendingPath, fd->get()});
    run.held.push_back(std::move(fd));
    pending.clear();
    pendingPath.clear();
    return true;
  };
  for (const PreparedInput& in : inputs) {
    if (in.failure) continue;
    ++run.files;
    if (!in.converted) {
      if (!flush()) return run;
      run.sources.push_back({in.path, -1});
      continue;
    }
    if (pendingPath.empty()) pendingPath = in.path;
    pending += in.text;
    if (!EndsWithEndLine(in.text) && !flush()) return run;
  }
  flush();
  return run;
}

std::string DescribeInput(const PreparedInput& in) {
  std::string line = in.path + ": " + InputKindName(in.kind) + ", " + EncodingName(in.encoding);
  if (in.recipes >= 0) line += ", " + std::to_string(in.recipes) + (in.recipes == 1 ? " recipe" : " recipes");
  line += ", " + std::to_string(in.replaced) + (in.replaced == 1 ? " character replaced" : " characters replaced");
  return line;
}

}  // namespace plumo::exchange
