#include "codec/runlength.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

TEST(RunLength, DecodesRunsAndDropsIncompleteOnes) {
  struct Case {
    Bytes input;
    Bytes expected;
  };
  const Case cases[] = {
      {{0x02, 0x61, 0x62, 0x63, 0x80}, {0x61, 0x62, 0x63}},
      {{0xFE, 0x7A}, {0x7A, 0x7A, 0x7A}},
      {{0x81, 0x41}, Bytes(128, 0x41)},
      {{0x80, 0x41}, {}},  // end of data first
      {{0xFF}, {}},        // a repeat without its byte
      {{}, {}},
      // An incomplete copy: its length byte is skipped and the next byte is
      // read as a length byte, here of runs that are incomplete too.
      {{0x05, 0x61, 0x62}, {}},
      {{0x03, 0x00, 0x41, 0x42}, {0x41}},
      {{0x00, 0x41, 0xFD, 0x42, 0x01, 0x43, 0x44, 0x80, 0x01, 0x45, 0x46},
       {0x41, 0x42, 0x42, 0x42, 0x42, 0x43, 0x44}},
  };
  for (const Case& c : cases) EXPECT_EQ(rldecode(c.input).value(), c.expected);
}

}  // namespace
}  // namespace vostrel
