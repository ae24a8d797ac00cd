// Random and mutated inputs must never crash, hang or read out of bounds
// (run under the sanitizer build to check the latter).
#include <gtest/gtest.h>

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
    ASSERT_GT(p.tell(), before);
    ASSERT_LE(p.tell(), input.size());
    ASSERT_LE(r.value()->first, p.tell());
    ASSERT_LE(++steps, input.size() + 1);
  }
}

void drain_objects(const std::string& input) {
  auto p = PDFParser::from_bytes(input);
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

void exercise(const std::string& input) {
  drain_tokens(input);
  drain_objects(input);
  drain_stack(input);
}

TEST(ParserRobustness, RandomBytes) {
  std::mt19937 rng(12345);
  // Bytes biased towards the syntax's special characters.
  const std::string special = "()<>[]{}/%#\\.+-0123456789 \r\nRobjtrue";
  for (int n = 0; n < 2000; ++n) {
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
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        case 2: s.insert(at, 1, "()<>[]/\\#%"[rng() % 10]); break;
        case 3: s.resize(at); break;  // truncation
      }
    }
    exercise(s);
  }
}

TEST(ParserRobustness, DeepAndLongInputs) {
  exercise(std::string(200000, '['));
  exercise(std::string(200000, '{'));
  exercise(std::string(200000, '('));
  exercise(std::string(100000, '<') );
  exercise("<" + std::string(100000, '4'));
  exercise("/" + std::string(100000, '#'));
  exercise(std::string(5000, '9') + "." + std::string(5000, '9'));
  std::string refs;
  for (int i = 0; i < 20000; ++i) refs += "1 0 ";
  exercise("[" + refs + "]");
}

}  // namespace
}  // namespace vostrel
