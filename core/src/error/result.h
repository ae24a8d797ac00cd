// Result<T>: either a value or a PdfError. Errors caused by input travel as
// values; exceptions are kept for broken invariants of our own.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/pdf_error.h"

namespace vostrel {

// Holds exactly one of the two alternatives, value at index 0 or error at index 1. Check ok()
// before reading either: get_if gives null for the alternative that is not held, and the accessors
// dereference it without a test.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  // The constructors are implicit, so a function can return a plain value or a PdfError directly.
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(PdfError error) : v_(std::in_place_index<1>, std::move(error)) {}
  // Accepts anything T can be built from, such as a string literal for Result<std::string>. The
  // exclusions send T, PdfError and Result itself to their own constructors; without them, copying
  // a non-const Result could land here.
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, PdfError> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return *std::get_if<0>(&v_); }
  const T& value() const& { return *std::get_if<0>(&v_); }
  // Moves the value out, which lets a move-only T such as a unique_ptr leave the Result.
  T&& value() && { return std::move(*std::get_if<0>(&v_)); }

  // Null when an error is held.
  T* operator->() { return std::get_if<0>(&v_); }
  const T* operator->() const { return std::get_if<0>(&v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const PdfError& error() const& { return *std::get_if<1>(&v_); }
  PdfError&& error() && { return std::move(*std::get_if<1>(&v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    // Moves rather than copies, so this overload also works for a move-only T.
    return ok() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, PdfError> v_;
};

// A variant cannot hold void, so success is the absence of an error. There is no value(), which is
// why VOSTREL_CHECK exists beside VOSTREL_TRY.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  // A default-built Result<void> means success, so "return {};" reports that all went well.
  Result() = default;
  Result(PdfError error) : err_(std::move(error)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const PdfError& error() const& { return *err_; }
  PdfError&& error() && { return std::move(*err_); }

 private:
  std::optional<PdfError> err_;
};

using Status = Result<void>;

}  // namespace vostrel

// Evaluates `expr` (a Result); on error returns the error from the enclosing
// function, otherwise yields the value. Uses a GNU statement expression.
#define VOSTREL_TRY(expr)                                   \
  ({                                                        \
    auto vostrel_try_result_ = (expr);                      \
    if (!vostrel_try_result_.ok())                          \
      return std::move(vostrel_try_result_).error();        \
    std::move(vostrel_try_result_).value();                 \
  })

// As VOSTREL_TRY for Result<void>.
#define VOSTREL_CHECK(expr)                                 \
  do {                                                      \
    auto vostrel_check_result_ = (expr);                    \
    if (!vostrel_check_result_.ok())                        \
      return std::move(vostrel_check_result_).error();      \
  } while (0)
