#pragma once
// A notification that code subscribes to (a player's "prepared", "end reached"). Handlers
// run in the order they were added; each Add returns an id for Remove. A handler added or
// removed while the notification is being raised takes effect from the next raise.
#include <algorithm>
#include <functional>
#include <vector>

namespace eng {

template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    if (!handler) return 0;
    handlers_.push_back({nextId_, std::move(handler)});
    return nextId_++;
  }
  void Remove(int id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
  }
  int Count() const { return static_cast<int>(handlers_.size()); }

  void Raise(Args... args) const {
    if (handlers_.empty()) return;
    const std::vector<Entry> snapshot = handlers_;
    for (const Entry& e : snapshot) e.fn(args...);
  }

 private:
  struct Entry {
    int id;
    Handler fn;
  };
  std::vector<Entry> handlers_;
  int nextId_ = 1;
};

}  // namespace eng
