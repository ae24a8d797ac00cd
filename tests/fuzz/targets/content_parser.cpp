// The content parser over one input cut into three streams (the first four
// bytes give the two cut positions): read token by token and operator by
// operator (numbers read in runs straight from a stream's bytes), it hands
// out the same operators with the same operands.
#include <string>
#include <utility>
#include <vector>

#include "fuzz_target.h"
#include "interp/pdf_content_parser.h"
#include "interp/token_text.h"

VOSTREL_FUZZ_TARGET(content_parser) {
  using namespace vostrel;
  if (size < 4) return 0;
  const uint8_t* body = data + 4;
  const size_t n = size - 4;
  size_t a = (data[0] | size_t{data[1]} << 8) % (n + 1);
  size_t b = (data[2] | size_t{data[3]} << 8) % (n + 1);
  if (a > b) std::swap(a, b);
  const std::vector<Bytes> parts{Bytes(body, body + a), Bytes(body + a, body + b),
                                 Bytes(body + b, body + n)};

  std::vector<std::string> by_token;
  {
    PDFContentParser p(parts);
    std::string ops;
    while (auto t = p.next()) {
      if (t->type() == ContentToken::Type::Operand) {
        ops += test::token_text(*t->operand_if()) + " ";
      } else {
        by_token.push_back(ops + test::content_token_text(*t));
        ops.clear();
      }
    }
  }
  std::vector<std::string> by_step;
  {
    PDFContentParser p(parts);
    ContentOperands operands;
    Keyword kw;
    InlineImageToken img;
    while (true) {
      const auto s = p.next_operation(operands, kw, img);
      if (s == PDFContentParser::Step::End) break;
      if (s == PDFContentParser::Step::Dropped) continue;
      std::string ops;
      for (const ContentOperand& o : operands) ops += test::token_text(operands.to_token(o)) + " ";
      by_step.push_back(s == PDFContentParser::Step::Keyword
                            ? ops + test::content_token_text(ContentToken::keyword(kw))
                            : ops + test::content_token_text(ContentToken::inline_image(img)));
    }
  }
  if (by_token != by_step) __builtin_trap();
  return 0;
}
