#pragma once
// Helper threads that make items ahead of their consumer: the import reads and splits its file
// this way, a piece on each thread, while the calling thread stores recipes.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plumo::exchange {

// Makes the items of a file's pieces on several helper threads, up to `ahead` pieces before their
// consumer, and hands them over in the pieces' order. `next(from, to)` gives the byte range of the
// next piece, false after the last; it is called by one thread at a time, in order. `fill(item,
// from, to)` makes the item of one piece (on any helper thread, several pieces at once) and
// returns false when the file ends in that piece (its end, a Ctrl-Z, a failed read): no later
// piece is handed over. `take(item)`, called on the consumer's thread as each item is handed over, in order, may
// complete it with what the items before it told.
template <class T>
class ParallelReadAhead {
 public:
  template <class NextPiece, class Fill, class Take>
  ParallelReadAhead(int workers, size_t ahead, NextPiece next, Fill fill, Take take)
      : ahead_(ahead < 1 ? 1 : ahead), take_(std::move(take)) {
    for (int k = 0; k < (workers < 1 ? 1 : workers); ++k)
      threads_.emplace_back([this, next, fill]() mutable { Produce(next, fill); });
  }
  ~ParallelReadAhead() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ParallelReadAhead(const ParallelReadAhead&) = delete;
  ParallelReadAhead& operator=(const ParallelReadAhead&) = delete;

  // The next item, nullptr after the last one. The item stays valid until the next call.
  const T* Next() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (current_) spare_.push_back(std::move(current_));
    changed_.notify_all();
    if (ended_) return nullptr;
    changed_.wait(hold, [&] { return ready_.count(taken_) > 0 || (noMore_ && taken_ == claimed_); });
    auto it = ready_.find(taken_);
    if (it == ready_.end()) return nullptr;
    current_ = std::move(it->second.item);
    ended_ = !it->second.more;
    ready_.erase(it);
    ++taken_;
    changed_.notify_all();
    hold.unlock();
    take_(*current_);
    return current_.get();
  }

 private:
  struct Made {
    std::unique_ptr<T> item;
    bool more = true;
  };
  template <class NextPiece, class Fill>
  void Produce(NextPiece& next, Fill& fill) {
    for (;;) {
      std::unique_ptr<T> item;
      size_t index = 0;
      int64_t from = 0, to = 0;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return stop_ || noMore_ || claimed_ - taken_ < ahead_; });
        if (stop_ || noMore_) break;
        if (!next(from, to)) {
          noMore_ = true;
          changed_.notify_all();
          break;
        }
        index = claimed_++;
        if (!spare_.empty()) {
          item = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!item) item = std::make_unique<T>();
      const bool more = fill(*item, from, to);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        ready_[index] = Made{std::move(item), more};
      }
      changed_.notify_all();
    }
  }

  const size_t ahead_;
  std::function<void(T&)> take_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, Made> ready_;  // made, by piece number
  std::vector<std::unique_ptr<T>> spare_;
  std::unique_ptr<T> current_;
  size_t claimed_ = 0;  // pieces given to a helper
  size_t taken_ = 0;    // pieces handed over
  bool noMore_ = false;  // next gave no piece
  bool ended_ = false;   // the last item handed over ended the file
  bool stop_ = false;
  std::vector<std::thread> threads_;  // last: started when everything above is in place
};

}  // namespace plumo::exchange
