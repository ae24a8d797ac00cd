// libFuzzer entry: tokenizer, object parser and stack parser over one input.
#include <cstddef>
#include <cstdint>

#include "parser/pdf_parser.h"
#include "parser/ps_base_parser.h"
#include "parser/ps_stack_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vostrel;
  const ByteView input(data, size);
  {
    auto p = PSBaseParser::new_borrowed(input);
    // The loop stops at the first error as well as at the end, because an error such as "invalid
    // number" leaves the position where it was and would come back on every read.
    while (true) {
      auto r = p.next_token();
      if (!r.ok() || !r.value()) break;
    }
  }
  {
    PDFParser p(input);
    // The end of input is itself an error here, so ok() alone ends the loop.
    while (p.parse_object().ok()) {
    }
  }
  {
    auto p = PSStackParser::from_bytes(input);
    while (true) {
      auto r = p.next_object();
      if (!r.ok() || !r.value()) break;
    }
  }
  return 0;
}
