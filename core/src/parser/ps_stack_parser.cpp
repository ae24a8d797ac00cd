/*
 * Pulls tokens one at a time and queues finished top-level items in results_, from which each call
 * hands out the front one. stack_ holds the items of the innermost open container only; an opener
 * parks the outer items in context_, and the matching closer restores them and appends the
 * finished container. Because the nesting lives in these members, one container may span many loop
 * turns without recursion.
 */
#include "parser/ps_stack_parser.h"

#include <string_view>

namespace vostrel {

namespace {

constexpr const char* kArray = "array";
constexpr const char* kDict = "dict";
constexpr const char* kProc = "proc";

// Pairs items into a dictionary: a name takes the next item as its value; a
// name without a value, or a non-name where a key is expected, is dropped.
PSTokenDict pair_items(PSTokenArray items) {
  PSTokenDict dict;
  size_t i = 0;
  while (i < items.size()) {
    if (items[i].is_literal() && i + 1 < items.size()) {
      std::string key = std::move(items[i]).take_literal();
      dict.insert_or_assign(std::move(key), std::move(items[i + 1]));
      i += 2;
    } else {
      ++i;
    }
  }
  return dict;
}

}  // namespace

PSStackParser PSStackParser::from_bytes(ByteView data) {
  return PSStackParser(PSBaseParser::from_bytes(data));
}
PSStackParser PSStackParser::from_bytes(std::string_view data) {
  return PSStackParser(PSBaseParser::from_bytes(data));
}

void PSStackParser::push(size_t offset, PSToken token) {
  stack_.emplace_back(offset, std::move(token));
}

void PSStackParser::start_context(size_t offset, const char* kind) {
  context_.push_back(Context{offset, kind, std::move(stack_)});
  // A moved-from vector has unspecified contents, so it is emptied before the new container
  // collects items.
  stack_.clear();
}

std::optional<std::pair<size_t, PSTokenArray>> PSStackParser::end_context(const char* kind) {
  // A closer that does not match the innermost container is ignored and that container stays open:
  // [1 >> 2] yields one array of 1 and 2.
  if (context_.empty() || std::string_view(context_.back().kind) != kind) return std::nullopt;
  Context ctx = std::move(context_.back());
  context_.pop_back();
  PSTokenArray items;
  items.reserve(stack_.size());
  // The items must leave stack_ before the saved outer ones overwrite it.
  for (auto& [off, tok] : stack_) items.push_back(std::move(tok));
  stack_ = std::move(ctx.saved);
  return std::pair<size_t, PSTokenArray>(ctx.offset, std::move(items));
}

Result<std::optional<PositionedToken>> PSStackParser::next_object() {
  using Kind = Keyword::Kind;
  while (results_.empty()) {
    auto r = base_.next_token();
    // Open containers and their items are kept on an error, so a later call continues inside them.
    if (!r.ok()) return std::move(r).error();
    if (!r.value()) {
      stack_.clear();
      context_.clear();
      return std::optional<PositionedToken>();
    }
    auto& [offset, token] = *r.value();
    if (const Keyword* k = token.keyword_if()) {
      switch (k->kind()) {
        case Kind::ArrayStart:
        case Kind::DictStart:
        case Kind::BraceOpen:
          // Checked before opening: 256 containers may be open at once, and the 257th opener
          // fails.
          if (context_.size() >= kMaxNestingDepth)
            return PdfError::token_error(offset, "nesting too deep");
          start_context(offset, k->kind() == Kind::ArrayStart  ? kArray
                                : k->kind() == Kind::DictStart ? kDict
                                                               : kProc);
          break;
        case Kind::ArrayEnd:
        case Kind::BraceClose:
          if (auto items = end_context(k->kind() == Kind::ArrayEnd ? kArray : kProc))
            push(items->first, PSToken::make_array(std::move(items->second)));
          break;
        case Kind::DictEnd:
          if (auto items = end_context(kDict))
            push(items->first, PSToken::make_dict(pair_items(std::move(items->second))));
          break;
        default:
          break;  // other keywords are ignored
      }
    } else {
      push(offset, std::move(token));
    }
    // Inside a container the items wait for its closer; at top level each one is finished at once.
    if (context_.empty()) {
      for (auto& item : stack_) results_.push_back(std::move(item));
      stack_.clear();
    }
  }
  PositionedToken item = std::move(results_.front());
  results_.pop_front();
  return std::optional<PositionedToken>(std::move(item));
}

}  // namespace vostrel
