#pragma once
// The help window: one long help text (an index of 22 topics, then the topics) in a scrolling
// text view with its scroll bar, the title of the topic in view, and "index", "prev" and "next".
// It also gives context help: F1 shows the index, Ctrl-F1 and the right button the topic of the
// window under the pointer. One of the fixed windows; zoom box only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/list_box.h"
#include "ui/window.h"

namespace plumo::ui {
class ScrollBar;
}

namespace plumo::utility {

inline constexpr int kHelpTopics = 22;
inline constexpr uint8_t kTopicMarker = 255;  // starts a header line, drawn blank
inline constexpr uint8_t kUnderlineChar = 196;
inline constexpr uint8_t kBulletChar = 249;

// The help lines in order, built afresh from the help text compiled in from help_text.inc.
std::vector<std::string> HelpLines();

// The topic of a window kind: system 11, option 12, maintenance 13, import 14, export 15,
// search 16, menus 17, menu 18, recipe 19, time 20, memory 21, file 22; every other kind 0.
int ContextTopic(int kindCode);
// The topic for no window at all.
inline int ContextTopicOfNoWindow() { return 0; }

// The list of help lines: drawn 11 pixels a row, up to 40 characters; index entries in colour
// 13, the key-cursor line in 15. A press on an index entry answers code 14. Keys are the
// list control's.
class HelpTextView : public ui::ListBox {
 public:
  HelpTextView(int x1, int x2, int y1, int y2, ui::Control* next);

  void Draw() override;
  void DrawItems() override;
  void HandleEvent(ui::EventCode& code) override;

  int requestedTopic = 0;  // the index entry last clicked
};

class HelpWindow : public ui::Window {
 public:
  // Icon 72 x 19 at (iconX, iconY); open frame 391 x 400 at (openX, openY). Linked on top by
  // Desktop::Create.
  HelpWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // Shows topic n (clamped to 0..22); nothing when force is false and n is the current topic.
  // Never scrolls past the last page.
  void GoToTopic(int n, bool force);

  int currentTopic() const { return currentTopic_; }
  int selectedLine() const { return selectedLine_; }  // index of the header in the title field
  HelpTextView* view() const { return view_; }
  ui::ScrollBar* scrollBar() const { return bar_; }
  // The line index of topic n's header (0 for the index).
  int HeaderLine(int n) const;
  // The title field's text: the selected header without its marker, at most 40 characters.
  std::string TitleText() const;

 private:
  void ContextHelp(ui::EventCode& code);
  // The selected line becomes the last header at or before line; the field is redrawn when
  // that changes it.
  void FollowLine(int line);
  void DrawTitleField();
  void PresentSelf();

  HelpTextView* view_ = nullptr;  // owned through the control chain
  ui::ScrollBar* bar_ = nullptr;
  int currentTopic_ = 0;
  int selectedLine_ = 0;
  std::vector<int> headers_;  // line index of each header, the index first
};

// Creates the help window on top of the list and records it as the desktop's help window.
HelpWindow* CreateHelpWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

}  // namespace plumo::utility
