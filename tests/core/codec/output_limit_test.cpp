/*
 * Runs several stream decoders with and without an output cap and checks that capped output is an
 * exact prefix of the full output, with the stop flag set only when something was left out. The
 * decoders are called in different ways, so each is wrapped in one callable type that takes the
 * input and an optional limit, where nullopt means no cap. One loop compares them all, and a
 * second test feeds the incremental fax decoder beyond its cap.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "codec/ascii85.h"
#include "codec/ccitt_fax_decoder.h"
#include "codec/flate.h"
#include "codec/lzw.h"
#include "codec/runlength.h"
#include "codec_test_support.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using Decoder = std::function<DecodedBytes(ByteView, std::optional<size_t>)>;

// Adapts the incremental decoder to the Decoder signature. The braces evaluate left to right, so
// close() finishes the output before the flag is read.
DecodedBytes fax(ByteView data, std::optional<size_t> limit) {
  CCITTFaxDecoder d(13, false, false, limit);
  d.feedbytes(data);
  return {d.close(), d.stopped_at_limit()};
}

// Under a cap every decoder gives the first bytes of its full output and says
// whether there was more.
TEST(OutputLimit, EveryDecoderStopsAtTheCapAndSaysSo) {
  struct Case {
    const char* name;
    Decoder decode;
    Bytes input;
  };
  const Bytes strip = test::read_tiff_strip(test::read_fixture("codec/lzw-strip.tif")).data;
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) text += std::to_string(i * 7919) + " ";
  const Bytes deflated = test::bytes_of(test::zlib_compress(text));
  const Case cases[] = {
      {"ascii85", [](ByteView d, auto l) { return ascii85decode(d, l); }, test::bytes_of("87cURD]j7BEbo80z!!~>")},
      {"asciihex", [](ByteView d, auto l) { return asciihexdecode(d, l); },
       test::bytes_of("48656c6c6f20776f726c6421 48656c6c6f2 >")},
      {"runlength", [](ByteView d, auto l) { return rldecode(d, l); }, Bytes{0x02, 'a', 'b', 'c', 0x81, 'x', 0x00, 'y'}},
      {"lzw", [](ByteView d, auto l) { return lzwdecode_with_earlychange(d, 1, l); }, strip},
      {"lzw early 0", [](ByteView d, auto l) { return lzwdecode_with_earlychange(d, 0, l); }, strip},
      {"flate, checked", [](ByteView d, auto l) { return inflate_zlib_checked(d, l).value(); }, deflated},
      {"ccitt", fax, test::bits_to_bytes("1 001 1000 0011 1 1 001 0111 0000111")},
  };
  for (const Case& c : cases) {
    const DecodedBytes full = c.decode(c.input, std::nullopt);
    ASSERT_FALSE(full.stopped_at_limit) << c.name;
    ASSERT_GT(full.data.size(), 3u) << c.name;
    const size_t n = full.data.size();
    // The limits n - 1, n and n + 1 pin the boundary: a cap equal to the full length leaves
    // nothing out, so it must not count as a stop.
    for (size_t limit : {size_t{0}, size_t{1}, size_t{3}, n / 2, n - 1, n, n + 1, n + 1000}) {
      const DecodedBytes capped = c.decode(c.input, limit);
      const size_t kept = std::min(limit, n);
      EXPECT_EQ(capped.data, Bytes(full.data.begin(), full.data.begin() + static_cast<long>(kept)))
          << c.name << " limit " << limit;
      EXPECT_EQ(capped.stopped_at_limit, limit < n) << c.name << " limit " << limit;
    }
  }
}

TEST(OutputLimit, FaxDecoderIgnoresDataAfterTheCap) {
  CCITTFaxDecoder d(8, false, false, 2);
  // Each leading 1 bit codes one white line of 8 columns, the byte 0xFF, so the third line is the
  // one that exceeds the cap of 2.
  d.feedbytes(Bytes{0xE0});  // three lines
  EXPECT_TRUE(d.stopped_at_limit());
  d.feedbytes(Bytes{0x80});
  EXPECT_EQ(d.close(), (Bytes{0xFF, 0xFF}));
}

}  // namespace
}  // namespace vostrel
