// PSData: the tokenizer's input, either a borrowed byte slice (read in place,
// the caller keeps it alive) or a reference-counted shared buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/shared_bytes.h"

namespace vostrel {

class PSData {
 public:
  enum class Form : uint8_t { Borrowed, Shared };

  PSData() = default;
  static PSData borrowed(ByteView bytes) { return PSData(Form::Borrowed, SharedBytes(nullptr, bytes.data(), bytes.size())); }
  static PSData shared(SharedBytes bytes) { return PSData(Form::Shared, std::move(bytes)); }

  Form form() const { return form_; }
  bool is_shared() const { return form_ == Form::Shared; }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  ByteView span() const { return bytes_.span(); }
  // The buffer, for the Shared form (for Borrowed it has no owner).
  const SharedBytes& shared_bytes() const { return bytes_; }

 private:
  PSData(Form form, SharedBytes bytes) : form_(form), bytes_(std::move(bytes)) {}

  Form form_ = Form::Borrowed;
  SharedBytes bytes_;
};

}  // namespace vostrel
