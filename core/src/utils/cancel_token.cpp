/*
 * Keeps one current token pointer per thread; each scope saves the previous pointer and restores
 * it, so nested scopes must end in reverse order, on their own thread.
 */
#include "utils/cancel_token.h"

namespace vostrel {
namespace {

thread_local const CancelToken* t_current = nullptr;

}  // namespace

CancelScope::CancelScope(const CancelToken* token) : previous_(t_current) { t_current = token; }

CancelScope::~CancelScope() { t_current = previous_; }

const CancelToken* CancelScope::current() { return t_current; }

std::shared_ptr<const CancelToken> CancelScope::current_shared() {
  return t_current != nullptr ? t_current->weak_from_this().lock() : nullptr;
}

}  // namespace vostrel
