#pragma once
// Typed notices between windows: a window that changed something the others show announces it,
// and every window that shows it listens. The announcer knows no listener; a listener holds a
// subscription that ends when it is destroyed, so a window that goes is never told again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/subscription.h"

namespace plumo::ui {

// A menu file that now exists (a new menu, or the fixed "search" / "import" menu written again).
struct MenuAdded {
  std::string name;
  std::string path;
};
// A menu file that is gone.
struct MenuGone {
  std::string path;
};
// The entries of menu files changed: every open menu window shows its file again.
struct MenusChanged {};
// Recipes were stored or left the index: counts are taken again.
struct RecipesChanged {};
// PLUMO.CAT changed: category lists load again.
struct CategoriesChanged {};
// Menu files came, went or were renamed behind the windows (an undo): the menu lists again as the
// files stand.
struct MenuFilesChanged {};
// A help key (or the option window) found no help window: whoever knows the window kinds creates
// it, linked on top, and records it in Desktop::windows.help.
struct HelpWindowWanted {};
// Ctrl-Z (redo false) or Shift-Ctrl-Z (redo true) in the main loop: undo or redo a step.
struct UndoKeyPressed {
  bool redo = false;
};

// Ends its listener's subscription when destroyed or reset. Move-only.
using Subscription = platform::Subscription;

class NoticeBus {
 public:
  NoticeBus() = default;
  NoticeBus(const NoticeBus&) = delete;
  NoticeBus& operator=(const NoticeBus&) = delete;

  template <class N>
  [[nodiscard]] Subscription Subscribe(std::function<void(const N&)> listener) {
    const uint64_t id = ++lastId_;
    Channel<N>().push_back({id, std::make_shared<std::function<void(const N&)>>(std::move(listener))});
    return Subscription([this, id] { Unsubscribe(id); });
  }

  // Tells every listener of N, in the order they subscribed. A listener that subscribes meanwhile
  // is told from the next notice on; one whose subscription ends meanwhile is not told.
  template <class N>
  void Announce(const N& notice) {
    const auto listeners = Channel<N>();
    for (const auto& [id, call] : listeners) {
      if (Subscribed<N>(id)) (*call)(notice);
    }
  }

  // How many listen to N now.
  template <class N>
  int Listeners() const {
    return static_cast<int>(std::get<Entries<N>>(channels_).size());
  }

 private:
  template <class N>
  using Entries = std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void(const N&)>>>>;

  template <class N>
  Entries<N>& Channel() {
    return std::get<Entries<N>>(channels_);
  }
  template <class N>
  bool Subscribed(uint64_t id) const {
    for (const auto& entry : std::get<Entries<N>>(channels_)) {
      if (entry.first == id) return true;
    }
    return false;
  }
  void Unsubscribe(uint64_t id) {
    std::apply([id](auto&... channel) { (Drop(channel, id), ...); }, channels_);
  }
  template <class E>
  static void Drop(E& channel, uint64_t id) {
    for (auto it = channel.begin(); it != channel.end(); ++it) {
      if (it->first == id) {
        channel.erase(it);
        if (channel.empty()) E().swap(channel);  // an empty bus holds no memory
        return;
      }
    }
  }

  std::tuple<Entries<MenuAdded>, Entries<MenuGone>, Entries<MenusChanged>, Entries<RecipesChanged>,
             Entries<CategoriesChanged>, Entries<MenuFilesChanged>, Entries<HelpWindowWanted>,
             Entries<UndoKeyPressed>>
      channels_;
  uint64_t lastId_ = 0;
};

}  // namespace plumo::ui
