// Memory a thread's grouping runs keep between pages.
#pragma once

#include <cstddef>
#include <memory>

namespace vostrel {

// What grouping runs on one thread keep for the next run: the queues and
// per-element lists, emptied, with their room. Pages grouped one after
// another then reuse memory already touched instead of fresh pages.
class GroupingScratch {
 public:
  // Room kept after a run at most; a run that needed more frees it.
  static constexpr size_t kMaxKeptBytes = size_t{2} << 20;

  // Defined with the grouping run.
  struct State;

  GroupingScratch();
  ~GroupingScratch();
  GroupingScratch(GroupingScratch&&) noexcept;
  GroupingScratch& operator=(GroupingScratch&&) noexcept;

  size_t bytes_held() const;
  // The kept state, empty until a run made one.
  std::unique_ptr<State>& state() { return state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vostrel
