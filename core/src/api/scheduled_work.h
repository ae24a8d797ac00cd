// ScheduledWork: an open stream as the stream scheduler's threads see it.
// A unit of work is one page: claimed under the stream's own lock, then run
// without it on a scheduler thread.
#pragma once

#include <cstddef>
#include <optional>

#include "arena/page_arena.h"

namespace vostrel {

class ScheduledWork {
 public:
  virtual ~ScheduledWork() = default;

  // The next unit, when the stream has one and room for its result; none
  // otherwise (nothing is claimed). Never throws.
  virtual std::optional<size_t> claim() = 0;
  // Runs a claimed unit with the calling thread's arena. Never throws.
  virtual void run(size_t unit, PageArena& arena) = 0;
  // Whether a unit may still be claimed (some time, not necessarily now).
  virtual bool has_more() = 0;

 private:
  friend class StreamScheduler;
  bool queued_ = false;  // in the scheduler's ready list; under its mutex
};

}  // namespace vostrel
