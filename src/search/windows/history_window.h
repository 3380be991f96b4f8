#pragma once
// The search window's pop-up list: a small "history" window with a close box, opened under one
// search field, that shows that field's history (or the category names) in a list with both
// scroll bars. It runs modally; a click, Enter or Space picks an entry, a drag reorders the
// entries, Esc or the close box ends it without a choice.
//
// The list holds its own copies of the entries (a list frees its items when it goes); the
// caller takes the order back with Entries() before the pop-up is destroyed, so a reordering
// lasts and the field's history never points into freed items.
#include <deque>
#include <optional>
#include <string>

#include "ui/window.h"

namespace plumo::ui {
class ListBox;
struct ListItem;
class ScrollBar;
}  // namespace plumo::ui

namespace plumo::search {

class HistoryWindow : public ui::Window {
 public:
  static constexpr int kWidth = 260, kHeight = 175;

  // Open at (x, y), moved so that it lies wholly on the screen (x in 0..539, y in 0..424),
  // holding the entries in order. Linked on top by Desktop::Create; not drawn.
  HistoryWindow(ui::Desktop& desktop, int x, int y, const std::deque<std::string>& entries);

  void Done(bool free) override;
  void Draw() override;
  void HandleEvent(ui::EventCode& code) override;

  // The entries in the list's present order.
  std::deque<std::string> Entries() const;
  // The first visible row of the list.
  int TopRow() const;
  // The entry picked by a click, Enter or Space; none otherwise.
  const ui::ListItem* chosen() const { return chosen_; }

  ui::ListBox* list() const { return list_; }
  ui::ScrollBar* verticalBar() const { return vbar_; }
  ui::ScrollBar* horizontalBar() const { return hbar_; }

 private:
  ui::ListBox* list_ = nullptr;   // owned through the control chain
  ui::ScrollBar* vbar_ = nullptr;
  ui::ScrollBar* hbar_ = nullptr;
  const ui::ListItem* chosen_ = nullptr;
};

// One use of the pop-up as the search window makes it: builds it at (x, y) over `entries`,
// highlights the first entry when asked and the list is not empty, restores the first visible
// row from `scroll` (clamped), draws and shows it and runs the modal loop. Afterwards `entries`
// takes the list's order, `scroll` the first visible row, and the chosen entry's text is
// returned (none when the pop-up was closed without a choice). The pop-up is destroyed.
std::optional<std::string> RunHistoryPopup(ui::Desktop& desktop, int x, int y,
                                           std::deque<std::string>& entries, int& scroll,
                                           bool highlightFirst);

}  // namespace plumo::search
