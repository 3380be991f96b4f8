#pragma once
// A producer thread that makes items ahead of their consumer: the import reads and splits its
// file this way while the calling thread stores recipes.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plumo::exchange {

// Makes items on a helper thread, up to `ahead` of them before their consumer takes them, and
// hands them over in order; consumed items are filled again. `fill(item)` fills one item and
// returns false when it was the last. What fill does must stay inside its own state, so that a
// consumer that ends early simply drops what was made ahead.
template <class T>
class ReadAhead {
 public:
  template <class Fill>
  ReadAhead(size_t ahead, Fill fill) : ahead_(ahead) {
    thread_ = std::thread([this, fill = std::move(fill)]() mutable { Produce(fill); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next item, nullptr after the last one. The item stays valid until the next call.
  const T* Next() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (current_) spare_.push_back(std::move(current_));
    changed_.wait(hold, [&] { return !ready_.empty() || done_; });
    if (ready_.empty()) return nullptr;
    current_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return current_.get();
  }

 private:
  template <class Fill>
  void Produce(Fill& fill) {
    for (;;) {
      std::unique_ptr<T> item;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return stop_ || ready_.size() < ahead_; });
        if (stop_) break;
        if (!spare_.empty()) {
          item = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!item) item = std::make_unique<T>();
      const bool more = fill(*item);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        ready_.push_back(std::move(item));
        if (!more) break;
      }
      changed_.notify_all();
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }

  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<T>> ready_;
  std::vector<std::unique_ptr<T>> spare_;
  std::unique_ptr<T> current_;
  bool stop_ = false;
  bool done_ = false;
  std::thread thread_;  // last: started when everything above is in place
};

}  // namespace plumo::exchange
