#include "interp/pdf_content_parser.h"

#include <limits>

namespace vostrel {

namespace {

std::vector<SharedBytes> share_all(const std::vector<Bytes>& streams) {
  std::vector<SharedBytes> out;
  out.reserve(streams.size());
  for (const auto& s : streams)
    if (!s.empty()) out.push_back(SharedBytes::copy_of(ByteView(s)));
  return out;
}

size_t saturating_budget(size_t total) {
  if (total > (std::numeric_limits<size_t>::max() - kEofRetryBudgetFloor) / kEofRetryBudgetFactor)
    return std::numeric_limits<size_t>::max();
  return total * kEofRetryBudgetFactor + kEofRetryBudgetFloor;
}

}  // namespace

PDFContentParser::PDFContentParser(std::vector<SharedBytes> streams) : lexer_(std::move(streams)) {
  total_len_ = lexer_.total_len();
  eof_retry_budget_ = saturating_budget(total_len_);
}

PDFContentParser::PDFContentParser(const std::vector<Bytes>& streams)
    : PDFContentParser(share_all(streams)) {}

std::optional<PDFContentParser::Entry> PDFContentParser::take_pending() {
  if (pending_head_ >= pending_.size()) return std::nullopt;
  Entry e = std::move(pending_[pending_head_++]);
  if (pending_head_ == pending_.size()) {
    pending_.clear();  // keeps the capacity for the next operator
    pending_head_ = 0;
  }
  return e;
}

void PDFContentParser::flush_operands() {
  for (auto& [p, t] : operand_stack_) pending_.emplace_back(p, ContentToken::operand(std::move(t)));
  operand_stack_.clear();
}

void PDFContentParser::push_operand(size_t pos, PSToken token) {
  if (!context_stack_.empty()) {
    Context& c = context_stack_.back();
    if (!c.dead) c.items.push_back(std::move(token));
    return;
  }
  operand_stack_.emplace_back(pos, std::move(token));
}

void PDFContentParser::open_context(ContextKind kind, size_t pos) {
  // Too deep: the whole outermost operand is discarded, as if left unclosed.
  if (context_stack_.size() >= kMaxOperandNesting && !context_stack_.front().dead) {
    for (Context& c : context_stack_) {
      c.dead = true;
      c.items.clear();
    }
  }
  bool dead = !context_stack_.empty() && context_stack_.back().dead;
  context_stack_.push_back(Context{kind, pos, dead, {}});
}

void PDFContentParser::close_context(ContextKind kind) {
  if (context_stack_.empty()) return;  // a closing bracket with nothing open
  Context c = std::move(context_stack_.back());
  context_stack_.pop_back();
  if (c.dead || c.kind != kind) return;  // discarded with its items
  PSToken token = kind == ContextKind::Dict ? PSToken::make_dict(build_dict(std::move(c.items)))
                                            : PSToken::make_array(std::move(c.items));
  push_operand(c.pos, std::move(token));
}

PSTokenDict PDFContentParser::build_dict(std::vector<PSToken>&& items) {
  PSTokenDict dict;
  size_t i = 0;
  while (i < items.size()) {
    if (!items[i].is_literal()) {
      ++i;  // not a key: dropped on its own
      continue;
    }
    if (i + 1 >= items.size()) break;  // a last key without a value
    std::string key = std::move(items[i]).take_literal();
    dict.insert_or_assign(std::move(key), std::move(items[i + 1]));
    i += 2;
  }
  return dict;
}

PSTokenDict PDFContentParser::build_inline_dict() {
  PSTokenDict dict;
  size_t i = 0;
  while (i < operand_stack_.size()) {
    if (operand_stack_[i].second.is_literal() && i + 1 < operand_stack_.size()) {
      std::string key = std::move(operand_stack_[i].second).take_literal();
      dict.insert_or_assign(std::move(key), std::move(operand_stack_[i + 1].second));
      i += 2;
    } else {
      ++i;
    }
  }
  operand_stack_.clear();
  return dict;
}

Bytes PDFContentParser::get_inline_eos(const PSTokenDict& dict) {
  auto it = dict.find("F");
  if (it == dict.end()) it = dict.find("Filter");
  const std::string* name = nullptr;
  if (it != dict.end()) {
    name = it->second.literal_if();
    if (!name) {
      if (const PSTokenArray* a = it->second.array_if(); a && !a->empty()) name = (*a)[0].literal_if();
    }
  }
  if (name && (*name == "ASCII85Decode" || *name == "A85")) return Bytes{0x7E, 0x3E};
  return Bytes{'E', 'I'};
}

PDFContentParser::Entry PDFContentParser::read_inline_image(size_t id_pos) {
  in_inline_dict_ = false;
  InlineImageToken img;
  img.dict = build_inline_dict();
  Bytes marker = get_inline_eos(img.dict);
  img.data = lexer_.read_inline_data(marker);
  pos_ = lexer_.tell();
  return Entry(id_pos, ContentToken::inline_image(std::move(img)));
}

std::optional<PDFContentParser::Entry> PDFContentParser::next_with_pos() {
  if (auto e = take_pending()) return e;
  if (exhausted_) return std::nullopt;
  while (true) {
    auto r = lexer_.next_token();
    if (!r.ok()) {
      if (r.error().is(PdfError::Kind::UnexpectedEof)) {
        // The failed scan ran to the end of the content.
        size_t scanned = total_len_ > pos_ ? total_len_ - pos_ : 0;
        eof_retry_bytes_ += scanned;
        if (eof_retry_bytes_ > eof_retry_budget_) {
          lexer_.set_pos(total_len_);  // drop the rest of the content
          continue;
        }
      }
      ++pos_;
      lexer_.set_pos(pos_);
      continue;
    }
    std::optional<PositionedToken>& tok = r.value();
    if (!tok) {
      exhausted_ = true;
      context_stack_.clear();  // open containers vanish without a trace
      flush_operands();
      return take_pending();
    }
    const size_t tpos = tok->first;
    PSToken& token = tok->second;
    // Progress rule: a token that consumed nothing still moves on by one byte.
    const size_t t = lexer_.tell();
    size_t next_pos = (t <= pos_ && pos_ < total_len_) ? pos_ + 1 : t;
    pos_ = next_pos;
    if (t != pos_) lexer_.set_pos(pos_);

    const Keyword* kw = token.keyword_if();
    if (!kw) {
      push_operand(tpos, std::move(token));
      continue;
    }
    switch (kw->kind()) {
      case Keyword::Kind::ArrayStart: open_context(ContextKind::Array, tpos); continue;
      case Keyword::Kind::DictStart: open_context(ContextKind::Dict, tpos); continue;
      case Keyword::Kind::BraceOpen: open_context(ContextKind::Proc, tpos); continue;
      case Keyword::Kind::ArrayEnd: close_context(ContextKind::Array); continue;
      case Keyword::Kind::DictEnd: close_context(ContextKind::Dict); continue;
      case Keyword::Kind::BraceClose: close_context(ContextKind::Proc); continue;
      default: break;
    }
    if (!context_stack_.empty()) {
      push_operand(tpos, std::move(token));
      continue;
    }
    if (kw->is(Keyword::Kind::BI)) {
      in_inline_dict_ = true;
      operand_stack_.clear();
      continue;
    }
    if (kw->is(Keyword::Kind::ID) && in_inline_dict_) return read_inline_image(tpos);
    if (kw->is(Keyword::Kind::EI)) continue;
    if (in_inline_dict_) {
      operand_stack_.emplace_back(tpos, std::move(token));
      continue;
    }
    flush_operands();
    pending_.emplace_back(tpos, ContentToken::keyword(std::move(*token.keyword_if())));
    return take_pending();
  }
}

}  // namespace vostrel
