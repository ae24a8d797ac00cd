// CancelToken: a request to stop the work of one call early (the caller was
// interrupted, or stopped reading a stream). Work polls it where stopping is
// cheap: between pages, and every few thousand content operators.
//
// The token of the work running on a thread is found through CancelScope, so
// deep code needs no extra parameter: a pool hands its caller's token to the
// workers for each job. A token may have a parent (the call that started a
// stream of pages): it reads as cancelled when any token up its chain is.
#pragma once

#include <atomic>
#include <memory>

#include "error/result.h"

namespace vostrel {

class CancelToken : public std::enable_shared_from_this<CancelToken> {
 public:
  CancelToken() = default;
  explicit CancelToken(std::shared_ptr<const CancelToken> parent) : parent_(std::move(parent)) {}
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void cancel() { flag_.store(true, std::memory_order_relaxed); }
  bool cancelled() const {
    for (const CancelToken* t = this; t != nullptr; t = t->parent_.get())
      if (t->flag_.load(std::memory_order_relaxed)) return true;
    return false;
  }

  // The error text of work stopped this way.
  static constexpr const char* kMessage = "cancelled";

 private:
  std::atomic<bool> flag_{false};
  std::shared_ptr<const CancelToken> parent_;
};

// Makes `token` (may be null) the current thread's token until the scope ends.
class CancelScope {
 public:
  explicit CancelScope(const CancelToken* token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  // The current thread's token; null when none.
  static const CancelToken* current();
  // The same as a shared handle, when the token is owned by one (for work
  // that outlives the scope); null otherwise.
  static std::shared_ptr<const CancelToken> current_shared();
  // True when the current thread's work was asked to stop.
  static bool requested() {
    const CancelToken* t = current();
    return t != nullptr && t->cancelled();
  }
  // DecodeError CancelToken::kMessage when requested(): what a call asked to
  // stop returns instead of a result that may be cut short.
  static Status check() {
    if (requested()) return PdfError::decode_error(CancelToken::kMessage);
    return {};
  }

 private:
  const CancelToken* previous_;
};

}  // namespace vostrel
