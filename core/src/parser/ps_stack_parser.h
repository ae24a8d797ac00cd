// PSStackParser: reads PostScript-style objects. Arrays, dictionaries and
// procedures are assembled on an explicit stack of open containers; all other
// keywords are ignored. Used by the Python stack-parser class.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "error/result.h"
#include "parser/ps_base_parser.h"
#include "parser/ps_token.h"

namespace vostrel {

class PSStackParser {
 public:
  // More open containers than this fail with TokenError "nesting too deep":
  // results are converted and compared recursively by their users.
  static constexpr size_t kMaxNestingDepth = 256;

  explicit PSStackParser(PSBaseParser base) : base_(std::move(base)) {}
  // Over a copy of `data`.
  static PSStackParser from_bytes(ByteView data);
  static PSStackParser from_bytes(std::string_view data);

  PSBaseParser& base() { return base_; }
  const PSBaseParser& base() const { return base_; }

  // The next finished top-level item with its offset; nullopt at the end of
  // input (open containers are discarded); tokenizer errors unchanged.
  Result<std::optional<PositionedToken>> next_object();

 private:
  struct Context {
    size_t offset;
    const char* kind;  // "array", "dict" or "proc"
    std::vector<PositionedToken> saved;
  };

  void push(size_t offset, PSToken token);
  void start_context(size_t offset, const char* kind);
  std::optional<std::pair<size_t, PSTokenArray>> end_context(const char* kind);

  PSBaseParser base_;
  std::vector<PositionedToken> stack_;
  std::vector<Context> context_;
  std::deque<PositionedToken> results_;
};

}  // namespace vostrel
