// The object parser and the stack parser over one input, object by object.
#include "fuzz_target.h"
#include "parser/pdf_parser.h"
#include "parser/ps_stack_parser.h"

VOSTREL_FUZZ_TARGET(object_parser) {
  const vostrel::ByteView input(data, size);
  {
    vostrel::PDFParser parser(input);
    while (parser.parse_object().ok()) {
    }
  }
  {
    auto parser = vostrel::PSStackParser::from_bytes(input);
    while (true) {
      auto r = parser.next_object();
      if (!r.ok() || !r.value()) break;
    }
  }
  return 0;
}
