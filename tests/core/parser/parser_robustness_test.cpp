// Random and mutated inputs must never crash, hang or read out of bounds
// (run under the sanitizer build to check the latter).
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "parser/pdf_parser.h"
#include "parser/ps_base_parser.h"
#include "parser/ps_stack_parser.h"

namespace vostrel {
namespace {

const char* const kSeeds[] = {
    "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
    "[ (a\\(b\\)c) <48656C6C6F> /N#20x -1.5 +.25 true false null 1 0 R ]",
    "1 0 obj << /Length 10 /Filter /FlateDecode >> stream\nxxxxxxxxxx\nendstream endobj",
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
    "<00> <FF> endcodespacerange 1 beginbfchar <01> <0041> endbfchar endcmap end end",
    "BT /F1 12 Tf 72 712 Td (Hello \\101\\n) Tj [(a) -120 (b)] TJ ET q 1 0 0 1 0 0 cm Q",
    "{ 1 2 add } [ 1 >> ] << /k 3 /j >> % comment\r\n 9223372036854775807 -.5",
};

// Drains a tokenizer: stops at the end or the first error, as core callers do.
void drain_tokens(const std::string& input) {
  auto p = PSBaseParser::from_bytes(input);
  size_t steps = 0;
  while (true) {
    const size_t before = p.tell();
    auto r = p.next_token();
    if (!r.ok() || !r.value()) break;
    // A token must use up at least one byte and cannot start beyond the position reached after it.
    ASSERT_GT(p.tell(), before);
    ASSERT_LE(p.tell(), input.size());
    ASSERT_LE(r.value()->first, p.tell());
    // As each token takes a byte or more, n bytes give at most n tokens; passing n + 1 means the
    // tokenizer is looping.
    ASSERT_LE(++steps, input.size() + 1);
  }
}

void drain_objects(const std::string& input) {
  auto p = PDFParser::from_bytes(input);
  // The object parser reports its end as an error, so only an error leaves this loop early. An
  // object takes at least one byte, so size + 2 calls are more than an input can need.
  for (size_t steps = 0; steps <= input.size() + 1; ++steps) {
    auto r = p.parse_object();
    if (!r.ok()) return;
  }
  FAIL() << "object parser did not stop";
}

void drain_stack(const std::string& input) {
  auto p = PSStackParser::from_bytes(input);
  for (size_t steps = 0; steps <= input.size() + 1; ++steps) {
    auto r = p.next_object();
    if (!r.ok() || !r.value()) return;
  }
  FAIL() << "stack parser did not stop";
}

// A failed ASSERT or FAIL returns only from the helper it is in, so the remaining parsers still
// run on the same input.
void exercise(const std::string& input) {
  drain_tokens(input);
  drain_objects(input);
  drain_stack(input);
}

TEST(ParserRobustness, RandomBytes) {
  // The fixed seed gives the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  // Bytes biased towards the syntax's special characters.
  const std::string special = "()<>[]{}/%#\\.+-0123456789 \r\nRobjtrue";
  for (int n = 0; n < 2000; ++n) {
    // Lengths run from 0 to 63, so the empty input is covered too.
    std::string s(rng() % 64, '\0');
    for (auto& c : s)
      c = (rng() % 2) ? special[rng() % special.size()] : static_cast<char>(rng() & 0xFF);
    exercise(s);
  }
}

TEST(ParserRobustness, MutatedValidInputs) {
  std::mt19937 rng(777);
  for (int n = 0; n < 3000; ++n) {
    std::string s = kSeeds[rng() % std::size(kSeeds)];
    const int edits = 1 + rng() % 4;
    // An erase or a truncation at 0 can empty the string, and rng() % s.size() would then divide
    // by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng() & 0xFF); break;
        // erase stops at the end of the string, so at plus the count may lie beyond it.
        case 1: s.erase(at, 1 + rng() % 8); break;
        case 2: s.insert(at, 1, "()<>[]/\\#%"[rng() % 10]); break;
        case 3: s.resize(at); break;  // truncation
      }
    }
    exercise(s);
  }
}

TEST(ParserRobustness, DeepAndLongInputs) {
  // Long runs of one opener: a parser that recursed once for each of them without a limit could
  // exhaust the call stack.
  exercise(std::string(200000, '['));
  exercise(std::string(200000, '{'));
  exercise(std::string(200000, '('));
  exercise(std::string(100000, '<') );
  exercise("<" + std::string(100000, '4'));
  exercise("/" + std::string(100000, '#'));
  exercise(std::string(5000, '9') + "." + std::string(5000, '9'));
  std::string refs;
  // Each integer may begin a reference, but the R never comes, so tokens are read ahead and put
  // back all along the array.
  for (int i = 0; i < 20000; ++i) refs += "1 0 ";
  exercise("[" + refs + "]");
}

// The byte-by-byte definition of hex strings, to check the block decoder.
std::optional<std::pair<Bytes, size_t>> reference_hex(const std::string& s) {
  Bytes out;
  // The pending first digit of a pair, or -1 when none is waiting. In "<414>" the pair 41 gives
  // 0x41 and the last 4 stays pending.
  int high = -1;
  // Starts at 1 because s must begin with '<', which is not checked.
  for (size_t p = 1; p < s.size(); ++p) {
    const uint8_t c = static_cast<uint8_t>(s[p]);
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v >= 0) {
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
      continue;
    }
    // Vertical tab (11) is not in this list, so it ends the string like any other byte that is not
    // a digit.
    if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
    // A leftover digit counts as the high half of a byte whose low half is 0, so 4 becomes 0x40.
    if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
    // A closing '>' is consumed, but any other stopping byte is left for the next token: "<4z"
    // gives 0x40 and offset 2.
    return std::make_pair(out, c == '>' ? p + 1 : p);
  }
  // Without a stopping byte there is no result, even if digits were read.
  return std::nullopt;
}

TEST(ParserRobustness, HexBlocksMatchTheByteDefinition) {
  std::mt19937 rng(99);
  const std::string alphabet = "0123456789abcdefABCDEF \n\t\r>zG";
  for (int n = 0; n < 3000; ++n) {
    std::string s = "<";
    const size_t len = rng() % 80;
    // The first 22 characters of the alphabet are the hex digits. 39 draws in 40 pick from them,
    // which gives long runs of digits with an occasional space, '>' or invalid byte in between.
    for (size_t i = 0; i < len; ++i)
      s.push_back(rng() % 40 ? alphabet[rng() % 22] : alphabet[rng() % alphabet.size()]);
    auto expected = reference_hex(s);
    auto got = decode_hex_string(ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
    ASSERT_EQ(got.ok(), expected.has_value()) << s;
    if (expected) {
      EXPECT_EQ(got.value(), *expected) << s;
    }
  }
}

}  // namespace
}  // namespace vostrel
