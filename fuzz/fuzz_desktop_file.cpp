// The desktop file reader on arbitrary bytes: every field it takes is in its range, every text
// within its limit (search texts of printable characters, paths of any byte but zero), and
// writing the result back reads as the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/desktop_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckText(const std::string& t, size_t max) {
  Check(t.size() <= max);
  for (char c : t) Check(c >= 32 && c <= 126);
}

void CheckPath(const std::string& t, size_t max) {
  Check(t.size() <= max);
  for (char c : t) Check(c != '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumo::shell;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DesktopSettings s = StartSettings("/p/");
  DecodeDesktop(bytes, s);
  const plumo::ui::Options& o = s.options;
  Check(o.mouseShape >= 1 && o.mouseShape <= 3);
  Check(o.printerPort <= 5);
  for (uint8_t v : {o.autoTile, o.stickyZoomOff, o.showTime, o.showMemory, o.showHelp,
                    s.search.wholeWords, s.search.anyMatch}) {
    Check(v <= 1);
  }
  Check(s.import.duplicateHandling >= 1 && s.import.duplicateHandling <= 3);
  Check(s.import.invalidHandling >= 1 && s.import.invalidHandling <= 2);
  CheckText(s.search.title, 80);
  CheckText(s.search.category, 80);
  CheckText(s.search.anywhere, 80);
  CheckPath(s.import.duplicateLog, 255);
  CheckPath(s.import.invalidLog, 255);
  const std::string written = EncodeDesktop(s);
  Check(written.size() == kDesktopFileSize);
  DesktopSettings again = StartSettings("/q/");
  DecodeDesktop(written, again);
  Check(EncodeDesktop(again) == written);
  return 0;
}
