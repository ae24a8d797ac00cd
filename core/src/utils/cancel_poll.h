// CancelPoll: a cheap look at the current thread's cancel token (CancelScope)
// for the long loops over the items of one page: layout analysis, grouping
// and materialisation. It reads the token once every kCancelPollInterval
// calls and otherwise only counts; once it has seen a cancel it stays set.
// A loop that stops early leaves a partial page, which is never handed out:
// the call or stream that was cancelled reports the cancel instead. A token
// once cancelled stays so, so every later look also says stop.
#pragma once

#include <cstdint>

#include "utils/cancel_token.h"

namespace vostrel {

// Loop steps between two reads of the token (a power of two): a few
// milliseconds of the slowest loop on a crowded page.
constexpr uint32_t kCancelPollInterval = 256;
static_assert((kCancelPollInterval & (kCancelPollInterval - 1)) == 0);

class CancelPoll {
 public:
  bool stop() { return (++count_ & (kCancelPollInterval - 1)) == 0 && CancelScope::requested(); }

 private:
  uint32_t count_ = 0;
};

}  // namespace vostrel
