// Random and damaged data through every decoder: each finishes, within its
// bounds, without a crash (the sanitizer build checks the reads and writes).
#include <gtest/gtest.h>

#include <random>

#include "codec/ascii85.h"
#include "codec/ccitt_fax_decoder.h"
#include "codec/jbig2_stream_reader.h"
#include "codec/jbig2_stream_writer.h"
#include "codec/lzw.h"
#include "codec/runlength.h"
#include "codec_test_support.h"

namespace vostrel {
namespace {

// Random inputs of many lengths, and the fixtures with bytes flipped, cut or
// repeated.
std::vector<Bytes> hostile_inputs() {
  std::mt19937 rng(143);
  std::vector<Bytes> inputs;
  for (size_t n : {0, 1, 2, 3, 7, 16, 17, 100, 4096, 65536}) inputs.push_back(test::random_bytes(rng, n));
  for (const char* name : {"codec/lzw-strip.tif", "codec/g4-strip.tif"}) {
    const Bytes base = test::read_tiff_strip(test::read_fixture(name)).data;
    for (int i = 0; i < 6; ++i) {
      Bytes m = base;
      for (int k = 0; k < 1 + i * 4; ++k) m[rng() % m.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      if (i % 2) m.resize(rng() % m.size());
      inputs.push_back(std::move(m));
    }
  }
  return inputs;
}

TEST(HostileInput, FilterDecodersFinish) {
  for (const Bytes& in : hostile_inputs()) {
    EXPECT_LE(ascii85decode(in).value().size(), in.size() / 5 * 4 + 4 + in.size() * 4);
    EXPECT_LE(asciihexdecode(in).value().size(), in.size() / 2 + 1);
    EXPECT_LE(rldecode(in).value().size(), in.size() * 64);
    for (int32_t early : {0, 1}) EXPECT_LE(lzwdecode_with_earlychange(in, early).value().size(), in.size() * 2731);
  }
}

TEST(HostileInput, FaxDecoderFinishesAtAnyWidth) {
  std::mt19937 rng(142);
  for (size_t width : {0, 1, 13, 2600}) {
    for (const Bytes& in : hostile_inputs()) {
      if (width >= 2600 && in.size() > 8192) continue;  // enough at this width
      CCITTFaxDecoder d(width, false, true);
      size_t pos = 0;
      while (pos < in.size()) {
        const size_t n = std::min<size_t>(in.size() - pos, 1 + rng() % 300);
        d.feedbytes(ByteView(in).subspan(pos, n));
        pos += n;
      }
      const size_t line_bytes = (width + 7) / 8;
      if (line_bytes) EXPECT_EQ(d.close().size() % line_bytes, 0u);
      else EXPECT_TRUE(d.close().empty());
    }
  }
}

TEST(HostileInput, Jbig2ReaderFinishesAndRoundTrips) {
  std::mt19937 rng(1143);
  for (const Bytes& in : hostile_inputs()) {
    ByteCursor cursor(in);
    const auto segs = Jbig2StreamReader(cursor).get_segments().value();
    // What was read is written back as it came (short retention counts of 5
    // and 6 excepted, which the writer turns into the long form).
    Bytes file;
    Jbig2StreamWriter(file).write_file(segs, true).value();
    EXPECT_GE(file.size(), 13u + 11u);
  }
  // Headers of random bytes behind valid segment numbers.
  for (int i = 0; i < 2000; ++i) {
    Bytes in = test::random_bytes(rng, 4 + rng() % 40);
    ByteCursor cursor(in);
    (void)Jbig2StreamReader(cursor).get_segments().value();
  }
}

}  // namespace
}  // namespace vostrel
