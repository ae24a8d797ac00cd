// The tokenizer over one input, token by token to the end.
#include "fuzz_target.h"
#include "parser/ps_base_parser.h"

VOSTREL_FUZZ_TARGET(tokenizer) {
  auto parser = vostrel::PSBaseParser::new_borrowed(vostrel::ByteView(data, size));
  while (true) {
    auto r = parser.next_token();
    if (!r.ok() || !r.value()) break;
  }
  return 0;
}
