#pragma once
// The search window: the three search fields ("anywhere", "title", "category") in their combo
// panels, each with a pop-up list (the title and anywhere histories, newest first, and the
// category names of PLUMO.CAT), the switches "whole words" and "any match", and "start" and
// "stop" of a search run with its progress bar. One of the fixed windows; zoom box only.
#include <cstdint>
#include <deque>
#include <string>

#include "db/database.h"
#include "ui/desktop.h"
#include "ui/notices.h"
#include "ui/window.h"

namespace plumo::search {

// The search window's fields and switches, as the desktop file keeps them.
struct SearchFields {
  std::string title, category, anywhere;  // at most 80 characters each
  uint8_t wholeWords = 0;
  uint8_t anyMatch = 1;
};

class SearchWindow : public ui::Window {
 public:
  enum Field { kAnywhere = 0, kTitle = 1, kCategory = 2 };
  static constexpr int kFieldLength = 80;

  // Icon 80 x 19 at (iconX, iconY), open frame 471 x 166 at (openX, openY). Creates PLUMO.IDX
  // empty when it is missing and loads the category list; reloads it when the categories
  // change. Start-up uses (84, 0, 0, 260).
  SearchWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // The actions of the buttons and keys.
  void EditFieldText(Field field);
  void OpenPopup(Field field, bool highlightFirst);
  void ToggleWholeWords();
  void ToggleAnyMatch();
  void Start();

  void ReloadCategories();
  // The fields and switches, as the desktop file keeps them, and back (texts cut to 80).
  SearchFields Fields() const;
  void SetFields(const SearchFields& fields);

  std::string& FieldText(Field field);
  std::deque<std::string>& PopupEntries(Field field);
  int& PopupScroll(Field field);

  // The window record after the common fields.
  std::string title, category, anywhere;  // at most 80 characters each
  uint8_t wholeWords = 0;
  uint8_t anyMatch = 1;
  std::deque<std::string> titleHistory;     // newest first
  db::CategoryList categoryList;            // the names of PLUMO.CAT
  std::deque<std::string> anywhereHistory;  // newest first
  int titleScroll = 0, categoryScroll = 0, anywhereScroll = 0;

  // What the last run did (for tests and benchmarks): records examined and matches.
  int32_t lastExamined = 0;
  int32_t lastMatches = 0;
  bool lastStopped = false;

 private:
  void DrawLamps();
  void DrawFieldTexts();
  void ShowWindow();

  ui::Subscription categoriesChanged_;
};

// "search" window's factory body: builds it, records its handle and links it on top.
ui::Window* CreateSearchWindow(ui::Desktop& desktop, int iconX, int iconY, int openX, int openY);
// The fixed search window (made only by CreateSearchWindow); none while it does not exist.
SearchWindow* SearchWindowOf(ui::Desktop& desktop);

}  // namespace plumo::search
