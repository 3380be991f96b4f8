#pragma once
// A headless desktop holding one open window with a list, its vertical bar and optionally a
// horizontal bar, built the way windows build them; the window hands presses to the control
// under the pointer and keys to the list, and keeps the last answer.
#include <string>

#include "ui/draw.h"
#include "ui/list_box.h"
#include "ui/scroll_bar.h"
#include "window_test_support.h"

namespace plumo::ui::testing {

class ListWindow : public Window {
 public:
  // An open window at (x, y) of w x h; the list fills (x + 20..x + w - 40, y + 30..y + 30 + listH),
  // the vertical bar stands right of it.
  ListWindow(Desktop& d, int x, int y, int w, int h, int listH, ListMouse mouse, ListKeys keys,
             bool withHorizontal)
      : Window(d) {
    x1 = x;
    x2 = x + w;
    y1 = y;
    y2 = y + h;
    openWidth = w;
    openHeight = h;
    iconWidth = 80;
    iconHeight = 19;
    otherX = x;
    otherY = y;
    state = kOpen;
    const int lx1 = x + 20, lx2 = x + w - 40, ly1 = y + 30, ly2 = y + 30 + listH;
    list = new ListBox(lx1, lx2, ly1, ly2, nullptr, mouse, keys);
    vbar = ScrollBar::Vertical(lx2 + 6, ly1, ly2, list);
    Control* first = vbar;
    if (withHorizontal) {
      hbar = ScrollBar::Horizontal(lx1, lx2, ly2 + 6, vbar);
      first = hbar;
    }
    SetControls(first);
    list->verticalBar = vbar;
    list->horizontalBar = hbar;
    vbar->list = list;
    vbar->trackPattern = kDarkRed;
    vbar->trackBase = kFace;
    if (hbar != nullptr) {
      hbar->list = list;
      hbar->trackPattern = kDarkRed;
      hbar->trackBase = kFace;
    }
  }

  void Fill(int n, const std::string& prefix = "item ") {
    ListItem* last = nullptr;
    for (int i = 1; i <= n; ++i) last = list->AppendItem(prefix + std::to_string(i), "", last);
    vbar->Recalculate();
    if (hbar != nullptr) hbar->Recalculate();
  }

  void Draw() override {
    FillChecker(desktop().kit, x1, x2, y1, y2, kDarkRed, kFace);
    DrawControls();
  }
  void HandleEvent(EventCode& code) override {
    HandleCommon(code);
    if (code == code::kLeftPress) {
      for (Control* c = controls; c != nullptr; c = c->next) {
        if (c->ContainsMouse()) {
          c->HandleEvent(code);
          break;
        }
      }
    } else if (code == code::kKey) {
      list->HandleKey(code);
    }
    answers.push_back(code);
    // The window stays for the test to look at; the dispatcher would destroy it on 5.
    if (code == code::kClose) code = code::kNothing;
  }

  // The text of the item shown in row k, "" past the end.
  std::string RowText(int k) const {
    ListItem* item = list->Item(list->topRow + k);
    return item == nullptr ? std::string() : item->text;
  }

  ListBox* list = nullptr;
  ScrollBar* vbar = nullptr;
  ScrollBar* hbar = nullptr;
  std::vector<EventCode> answers;
};

struct ListFixture : DesktopFixture {
  // A list of listH pixels high: 103 gives 6 rows.
  ListWindow* Make(int items, int listH = 103, ListMouse mouse = ListMouse::kDrag,
                   ListKeys keys = ListKeys::kPlain, bool withHorizontal = false) {
    ListWindow* w = desktop.Create<ListWindow>(100, 100, 300, listH + 80, listH, mouse, keys,
                                               withHorizontal);
    w->Fill(items);
    desktop.RedrawAll();
    return w;
  }
  // Runs the dispatcher until the script is used up.
  void RunScript() {
    while (!backend.ScriptExhausted()) desktop.PollAndDispatch();
  }
  // Each input read takes one script step, so a press is followed by two empty steps: the
  // dispatcher's next pass then surely sees the button down.
  void Hold(int x, int y) { backend.MoveMouse(x, y).Press().Wait(2); }
  void Click(int x, int y) {
    Hold(x, y);
    backend.Release().Wait(2);
  }
  // The middle of row k of the list.
  static int RowY(ListWindow* w, int k) { return w->list->y1 + 14 + 14 * k; }
};

}  // namespace plumo::ui::testing
