// Shortening of long paths and their display in field and combo panels; display forms of names
// from disk, fitted to a column.
#include "ui/path_display.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/key_translation.h"
#include "kit/kit.h"
#include "ui/draw.h"

namespace plumo::ui {

namespace {

// Shortens a copy of the path while it is longer than limit. The first step may keep the length
// ("/tmp/a/b" gives "/.../a/b") and is taken; later steps each drop a directory. A step that
// would lengthen the path or change nothing ends the loop and is not taken ("/..." stays "/...",
// a bare "/" stays "/"), so a field too narrow for even that still ends.
std::string Fitted(const char* path, int limit) {
  std::string work(path);
  while (limit < static_cast<int>(work.size())) {
    std::string next = work;
    ShortenPath(next);
    if (next.size() > work.size() || next == work) break;
    work = std::move(next);
  }
  return work;
}

}  // namespace

void ShortenPath(std::string& path) {
  std::size_t tail = path.size();
  int counted = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    if (i + 1 < path.size() && path[i + 1] == '.') continue;
    if (++counted == 2) {
      tail = i;
      break;
    }
  }
  path = "/..." + path.substr(tail);
}

void ShowPathInField(Kit& kit, int x1, int x2, int y, const char* path) {
  // The text may hold (x2 - x1 - 20) div 8 characters, which run past x2 - 29: the bar is cleared
  // as far as they can reach (still inside the field), so a shorter path leaves nothing of a
  // longer one behind.
  const int limit = (x2 - x1 - 20) / 8;
  const int barEnd = std::max(x2 - 29, x1 + 12 + 8 * limit - 1);
  if (path == nullptr) {
    DrawTextOnBar(kit, x1 + 12, barEnd, y + 17, kBlack, kFieldBack, nullptr);
    return;
  }
  std::string shown = Fitted(path, limit);
  DrawTextOnBar(kit, x1 + 12, barEnd, y + 17, kBlack, kFieldBack, shown.c_str());
}

void ShowPathInCombo(Kit& kit, int x1, int x2, int y, const char* label, const char* path) {
  int m = TextLength(label);
  int bar = x1 + 8 * m + 16;
  if (path == nullptr) {
    DrawTextOnBar(kit, bar, x2 - 29, y + 17, kBlack, kFieldBack, nullptr);
    return;
  }
  std::string shown = Fitted(path, (x2 - 8 * m - x1 - 45) / 8);
  DrawTextOnBar(kit, bar, x2 - 29, y + 17, kBlack, kFieldBack, shown.c_str());
}

std::string DisplayName(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length from the lead byte, then continuation bytes.
    int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (c >= 0xF5) len = 0;
    char32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = p[i + static_cast<size_t>(k)];
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    const int mapped = kit::Cp437FromUnicode(cp);
    out += mapped >= 32 ? static_cast<char>(mapped) : '?';
    i += static_cast<size_t>(len);
  }
  return out;
}

namespace {

// The name cut to `head` characters, the mark, and its last width - 1 - head characters.
std::string CutName(const std::string& name, int width, int head) {
  const size_t keep = static_cast<size_t>(width - 1);
  const size_t h = static_cast<size_t>(head), t = keep - h;
  return name.substr(0, h) + kCutMark + name.substr(name.size() - t);
}

// Where a name is cut first: about half of it from each end, and the whole extension at the end
// when it is longer than that half and leaves two characters of the start.
int FirstHead(const std::string& name, int width) {
  const int keep = width - 1;
  int tail = keep - keep / 2;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    const int ext = static_cast<int>(name.size() - dot);
    if (ext > tail && ext <= keep - 2) tail = ext;
  }
  return keep - tail;
}

// The heads tried after the first: more of the end first, then more of the start.
std::vector<int> HeadOrder(int first, int width) {
  std::vector<int> order{first};
  for (int h = first - 1; h >= 0; --h) order.push_back(h);
  for (int h = first + 1; h <= width - 1; ++h) order.push_back(h);
  return order;
}

// Forms with two cuts: two characters of the start, a window of the middle, the last three;
// the windows nearest to `around` first.
std::vector<std::string> TwoCutForms(const std::string& name, int width, int around) {
  std::vector<std::string> out;
  const int head = width >= 10 ? 2 : 1, tail = width >= 10 ? 3 : 2;
  const int middle = width - 2 - head - tail;
  const int n = static_cast<int>(name.size());
  const int lo = head + 1, hi = n - tail - middle - 1;  // both cuts take at least one character
  if (middle < 1 || hi < lo) return out;
  const int best = std::clamp(around - middle / 2, lo, hi);
  for (int step = 0; best - step >= lo || best + step <= hi; ++step) {
    for (int from : {best - step, best + step}) {
      if (from < lo || from > hi || (step == 0 && !out.empty())) continue;
      out.push_back(name.substr(0, static_cast<size_t>(head)) + kCutMark +
                    name.substr(static_cast<size_t>(from), static_cast<size_t>(middle)) + kCutMark +
                    name.substr(static_cast<size_t>(n - tail)));
    }
  }
  return out;
}

size_t CommonStart(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return k;
}

}  // namespace

std::vector<std::string> FitNames(const std::vector<std::string>& names, int width) {
  std::vector<std::string> shown(names.size());
  if (width < 2) {
    for (size_t i = 0; i < names.size(); ++i) shown[i] = names[i].substr(0, width > 0 ? 1 : 0);
    return shown;
  }
  const auto cut = [&](size_t i) { return static_cast<int>(names[i].size()) > width; };
  std::unordered_map<std::string, int> uses;
  for (size_t i = 0; i < names.size(); ++i) {
    shown[i] = cut(i) ? CutName(names[i], width, FirstHead(names[i], width)) : names[i];
    ++uses[shown[i]];
  }
  // The shortened names that look like another name, by their look, in list order.
  std::unordered_map<std::string, std::vector<size_t>> alike;
  std::vector<std::string> order;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!cut(i) || uses[shown[i]] < 2) continue;
    std::vector<size_t>& group = alike[shown[i]];
    if (group.empty()) order.push_back(shown[i]);
    group.push_back(i);
  }
  for (const std::string& look : order) {
    const std::vector<size_t>& group = alike[look];
    for (size_t i : group) --uses[shown[i]];
    // One cut for the whole group, at the first place that tells every member from every name.
    bool placed = false;
    for (int head : HeadOrder(FirstHead(names[group[0]], width), width)) {
      std::unordered_set<std::string> forms;
      bool ok = true;
      for (size_t i : group) {
        std::string form = CutName(names[i], width, head);
        if (uses.count(form) != 0 && uses[form] > 0) ok = false;
        if (!forms.insert(std::move(form)).second) ok = false;
        if (!ok) break;
      }
      if (!ok) continue;
      for (size_t i : group) {
        shown[i] = CutName(names[i], width, head);
        ++uses[shown[i]];
      }
      placed = true;
      break;
    }
    if (placed) continue;
    // Else a form of its own for each: two cuts around the place where it parts from the name
    // most like it (its neighbours in byte order), or else one cut anywhere.
    std::vector<size_t> sorted = group;
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    for (size_t k = 0; k < sorted.size(); ++k) {
      const size_t i = sorted[k];
      size_t parts = 0;
      if (k > 0) parts = std::max(parts, CommonStart(names[i], names[sorted[k - 1]]));
      if (k + 1 < sorted.size()) parts = std::max(parts, CommonStart(names[i], names[sorted[k + 1]]));
      std::string chosen;
      for (std::string& form : TwoCutForms(names[i], width, static_cast<int>(parts))) {
        if (uses[form] == 0) {
          chosen = std::move(form);
          break;
        }
      }
      for (int head : HeadOrder(FirstHead(names[i], width), width)) {
        if (!chosen.empty()) break;
        std::string form = CutName(names[i], width, head);
        if (uses[form] == 0) chosen = std::move(form);
      }
      if (!chosen.empty()) shown[i] = std::move(chosen);
      ++uses[shown[i]];
    }
  }
  return shown;
}

std::string FitPath(const std::string& path, int limit) {
  if (limit < 1) limit = 1;
  std::string work = path;
  while (static_cast<int>(work.size()) > limit) {
    std::string next = work;
    ShortenPath(next);
    // A step may keep the length ("/tmp/..." gives "/.../..."); "/..." or "/.../" alone no
    // longer names anything: stop before it.
    if (next == work || next.size() > work.size() || next.size() <= 5) break;
    work = std::move(next);
  }
  if (static_cast<int>(work.size()) > limit) {
    if (limit <= 3) return work.substr(work.size() - static_cast<size_t>(limit));
    work = "..." + work.substr(work.size() - static_cast<size_t>(limit - 3));
  }
  return work;
}

}  // namespace plumo::ui
