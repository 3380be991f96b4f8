#pragma once
// The list control: a framed, scrollable list of text items picked with the mouse or the keys,
// and in most windows dragged to another place or out of the list. The list owns its items.
//
// Items keep their chain (first item, next item) for the windows that walk it, and the list also
// holds them in an array in chain order, so that finding item number n, drawing the shown rows
// and hit-testing cost the same for ten items as for a hundred thousand.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/window.h"

namespace plumo::ui {

class ScrollBar;

struct ListItem {
  std::string text;        // the shown text; empty for none
  std::string secondText;  // for the owner
  std::intptr_t data = 0;  // for the owner, typically a key or a reference
  ListItem* next = nullptr;

 private:
  friend class ListBox;
  size_t indexHint_ = 0;  // where the item last stood in the array; checked before use
};

// How a press on the list acts: pick an item, or pick it and drag its label.
enum class ListMouse { kPick, kDrag };
// What Enter, Space, Left and Right answer (the arrow keys and paging are common to all).
enum class ListKeys { kPlain, kMaintenance, kFile, kHistory, kText };

// Where ItemAt found an item: the item, its number (from 0) and where its text is drawn.
struct ItemHit {
  ListItem* item = nullptr;
  int index = -1;
  int textX = 0;
  int baseline = 0;
};

class ListBox : public Control {
 public:
  ListBox(int x1, int x2, int y1, int y2, Control* next, ListMouse mouse = ListMouse::kDrag,
          ListKeys keys = ListKeys::kPlain);
  ~ListBox() override;

  void Done(bool free) override;              // slot 0: frees the items, then the object
  void Draw() override;                       // slot 1: frame, background, items
  void HandleEvent(EventCode& code) override; // slot 3: a press, by the mouse variant
  virtual void HandleKey(EventCode& code);    // slot 4: a key, by the key variant
  virtual void DrawItems();                   // slot 5: the shown rows

  // Inserts an item as number position (from 1); 0 or one past the end appends. Recalculates
  // the bars and, when the owner is the open top window, draws the rows and both tracks (the
  // caller presents them).
  ListItem* AddItem(int position, const std::string& text, const std::string& secondText,
                    std::intptr_t data);
  // Appends after last (the end when last is none) without recalculating or drawing, for
  // filling a list in a loop. Returns the new item.
  ListItem* AppendItem(std::string text, const std::string& secondText, ListItem* last,
                       std::intptr_t data = 0);
  // Room for this many items in all, so that a loop of appends does not grow the list by steps.
  void ReserveItems(size_t items) { items_.reserve(items); }
  void SetItemTexts(ListItem* item, const std::string& text, const std::string& secondText);
  // Frees the item; the selection is cleared and the key cursor kept within the count.
  void RemoveItem(ListItem* item);
  void ClearItems();
  // Moves item so that it becomes number position (from 1; the end when the list is shorter).
  void MoveItem(ListItem* item, int position);
  // The item under the pointer, or a hit with no item.
  ItemHit ItemAt() const;

  // What took a press made in the list's window.
  enum class PressTaker { kNone, kBar, kList };
  // Hands a press to the bar under the pointer, else to the list when the pointer is on it and
  // it holds items.
  PressTaker TakePress(EventCode& code);
  // A key for the list's window, the list's own keys first: an item chosen there is reported to
  // chosen (the code made nothing). True when the key is still the window's.
  bool KeyLeftForOwner(EventCode& code, const std::function<void()>& chosen);

  // Item number n (from 0), or none.
  ListItem* Item(int index) const;
  // The number (from 0) of an item of this list, -1 when it is not one.
  int IndexOf(const ListItem* item) const;
  // The greatest length of the items' first texts.
  int LongestText() const;

  ListMouse mouseVariant;
  ListKeys keyVariant;

  // The list record.
  int topRow = 0;
  int leftColumn = 0;
  int count = 0;
  int longest = 0;
  int rows = 0;
  int columns = 0;
  int movedFrom = 0;  // from 1: where the item last moved by MoveItem stood
  int keyCursor = 0;  // from 1: the highlighted row; 0 none
  ListItem* selectedItem = nullptr;
  ListItem* firstItem = nullptr;
  ScrollBar* verticalBar = nullptr;    // not owned
  ScrollBar* horizontalBar = nullptr;  // not owned

 protected:
  Desktop& desktop() const;
  bool OwnerOpen() const;
  void PresentOwner();
  // Draws both bars' tracks, the ones that exist.
  void DrawTracks();
  // Sets the top row and lets the vertical bar's thumb follow, without presenting.
  void SetTopRow(int row);
  void PickPress(EventCode& code);
  void DragPress(EventCode& code);
  // The start of a drag of hit's label: the pointer onto the item's row and hidden (later
  // motion counts from where it now is, without reading the device), and the label at the text.
  struct LabelDrag {
    int lastX = 0, lastY = 0;
    std::string label;
    int width = 0;
    int x = 0, y = 0;
  };
  LabelDrag BeginLabelDrag(const ItemHit& hit);
  // The shown part of an item's text: from the left column, at most columns characters.
  std::string ShownText(const ListItem* item) const;

 private:
  void Insert(size_t index, std::unique_ptr<ListItem> item);
  std::unique_ptr<ListItem> Extract(size_t index);
  void Relink(size_t from, size_t to);  // repairs next links and hints of items[from..to]
  bool DropTouchesList(int labelX, int labelW) const;

  std::vector<std::unique_ptr<ListItem>> items_;
};

// One step of a dragged item label: draws it at (x, y) on the active page, waits until the
// pointer moves, the left button comes up or, while the list scrolls, the next display frame,
// takes the label away again and moves (x, y) with the pointer, kept on the screen.
void StepDragLabel(Desktop& d, const std::string& label, std::vector<uint8_t>& saved, int& x,
                   int& y, int& lastX, int& lastY, int& buttons, bool scrolling);

}  // namespace plumo::ui
