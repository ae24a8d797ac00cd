// Writing to a byte sink: any type with `write_all(ByteView)` and `flush()`,
// each returning nothing or a Status. The writers of markup and text drop what
// a sink reports, so a failing sink never stops or fails a conversion.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "model/shared_bytes.h"

namespace vostrel {

template <class Sink>
void sink_write(Sink& sink, std::string_view text) {
  const ByteView bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if constexpr (std::is_void_v<decltype(sink.write_all(bytes))>)
    sink.write_all(bytes);
  else
    (void)sink.write_all(bytes);
}

template <class Sink>
void sink_flush(Sink& sink) {
  if constexpr (std::is_void_v<decltype(sink.flush())>)
    sink.flush();
  else
    (void)sink.flush();
}

}  // namespace vostrel
