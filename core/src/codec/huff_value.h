// HuffValue: what a leaf of a fax code tree stands for (a run length, a mode
// code or a piece of uncompressed-mode pixels).
#pragma once

#include <cstdint>
#include <string>

namespace vostrel::ccitt {

// A two-dimensional coding mode of the Group 4 mode codes.
struct Mode {
  enum class Kind : uint8_t { Vertical, Horizontal, Pass, Uncompressed, Extension, Eofb };
  Kind kind = Kind::Pass;
  // The offset of Vertical (-3..3) or the number of Extension (1..7).
  int32_t value = 0;

  bool operator==(const Mode&) const = default;
};

struct HuffValue {
  enum class Kind : uint8_t { Int, Mode, Uncompressed };
  Kind kind = Kind::Int;
  int32_t run = 0;     // Int: a run length
  ccitt::Mode mode;    // Mode
  // Uncompressed: pixel digits ("0" black, "1" white), or "T" with the colour
  // digit of the next run followed by the pixels that end uncompressed mode.
  std::string text;

  static HuffValue of_run(int32_t n) { return {Kind::Int, n, {}, {}}; }
  static HuffValue of_mode(Mode::Kind k, int32_t v = 0) { return {Kind::Mode, 0, {k, v}, {}}; }
  static HuffValue of_text(std::string t) { return {Kind::Uncompressed, 0, {}, std::move(t)}; }

  bool operator==(const HuffValue&) const = default;
};

}  // namespace vostrel::ccitt
