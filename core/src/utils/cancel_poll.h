// CancelPoll: a cheap look at the current thread's cancel token (CancelScope)
// for the long loops over the items of one page: layout analysis, grouping
// and materialisation. It reads the token once every kCancelPollInterval
// calls and otherwise only counts; once it has seen a cancel it stays set.
// A loop that stops early leaves a partial page, which is never handed out:
// the call or stream that was cancelled reports the cancel instead.
#pragma once

#include <cstdint>

#include "utils/cancel_token.h"

namespace vostrel {

// Loop steps between two reads of the token: a few milliseconds of the
// slowest loop on a crowded page.
constexpr uint32_t kCancelPollInterval = 256;

class CancelPoll {
 public:
  bool stop() {
    if (stopped_) return true;
    if (++count_ < kCancelPollInterval) return false;
    count_ = 0;
    stopped_ = CancelScope::requested();
    return stopped_;
  }

 private:
  uint32_t count_ = 0;
  bool stopped_ = false;
};

}  // namespace vostrel
