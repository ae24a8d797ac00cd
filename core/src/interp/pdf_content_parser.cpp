#include "interp/pdf_content_parser.h"

namespace vostrel {

namespace {

std::vector<SharedBytes> share_all(const std::vector<Bytes>& streams) {
  std::vector<SharedBytes> out;
  out.reserve(streams.size());
  for (const auto& s : streams)
    if (!s.empty()) out.push_back(SharedBytes::copy_of(ByteView(s)));
  return out;
}

}  // namespace

PDFContentParser::PDFContentParser(std::vector<SharedBytes> streams) : lexer_(std::move(streams)) {
  total_len_ = lexer_.total_len();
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
  for (size_t i = 0; i < operand_tokens_.size(); ++i)
    pending_.emplace_back(operand_pos_[i], ContentToken::operand(std::move(operand_tokens_[i])));
  clear_operands();
}

void PDFContentParser::push_operand(size_t pos, PSToken&& token) {
  if (!context_stack_.empty()) {
    Context& c = context_stack_.back();
    if (!c.dead) c.items.push_back(std::move(token));
    return;
  }
  operand_tokens_.push_back(std::move(token));
  operand_pos_.push_back(pos);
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
  // One allocation for a typical array instead of growing element by element.
  if (!dead) context_stack_.back().items.reserve(kContextItemsReserve);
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
  while (i < operand_tokens_.size()) {
    if (operand_tokens_[i].is_literal() && i + 1 < operand_tokens_.size()) {
      std::string key = std::move(operand_tokens_[i]).take_literal();
      dict.insert_or_assign(std::move(key), std::move(operand_tokens_[i + 1]));
      i += 2;
    } else {
      ++i;
    }
  }
  clear_operands();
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

void PDFContentParser::read_inline_image(size_t id_pos) {
  in_inline_dict_ = false;
  event_image_.dict = build_inline_dict();
  Bytes marker = get_inline_eos(event_image_.dict);
  event_image_.data = lexer_.read_inline_data(marker);
  pos_ = lexer_.tell();
  event_pos_ = id_pos;
}

PDFContentParser::Step PDFContentParser::step() {
  if (exhausted_) return Step::End;
  PSToken& token = scratch_token_;
  while (true) {
    size_t tpos = 0;
    auto status = lexer_.lex(tpos, token);
    if (status == SegmentedContentLexer::LexStatus::Error) {
      // Resume one byte on: after an unterminated string its content is read
      // as ordinary tokens (the lexer keeps such retries linear).
      ++pos_;
      lexer_.set_pos(pos_);
      continue;
    }
    if (status == SegmentedContentLexer::LexStatus::End) {
      exhausted_ = true;
      context_stack_.clear();  // open containers vanish without a trace
      return Step::End;
    }
    // Progress rule: a token that consumed nothing still moves on by one byte.
    const size_t t = lexer_.tell();
    pos_ = (t <= pos_ && pos_ < total_len_) ? pos_ + 1 : t;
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
      clear_operands();
      continue;
    }
    if (kw->is(Keyword::Kind::ID) && in_inline_dict_) {
      read_inline_image(tpos);
      return Step::InlineImage;
    }
    if (kw->is(Keyword::Kind::EI)) continue;
    if (in_inline_dict_) {
      operand_tokens_.push_back(std::move(token));
      operand_pos_.push_back(tpos);
      continue;
    }
    event_keyword_ = *kw;
    event_pos_ = tpos;
    return Step::Keyword;
  }
}

std::optional<PDFContentParser::Entry> PDFContentParser::next_with_pos() {
  if (auto e = take_pending()) return e;
  switch (step()) {
    case Step::End: flush_operands(); break;
    case Step::Keyword:
      flush_operands();
      pending_.emplace_back(event_pos_, ContentToken::keyword(std::move(event_keyword_)));
      break;
    case Step::InlineImage:
      pending_.emplace_back(event_pos_, ContentToken::inline_image(std::move(event_image_)));
      event_image_ = InlineImageToken();
      break;
  }
  return take_pending();
}

PDFContentParser::Step PDFContentParser::next_operation(std::vector<PSToken>& operands, Keyword& keyword,
                                                        InlineImageToken& image) {
  Step s = step();
  operands.clear();
  switch (s) {
    case Step::End: clear_operands(); break;
    case Step::Keyword:
      operands.swap(operand_tokens_);  // both keep their capacity
      operand_pos_.clear();
      keyword = std::move(event_keyword_);
      break;
    case Step::InlineImage:
      image = std::move(event_image_);
      event_image_ = InlineImageToken();
      break;
  }
  return s;
}

}  // namespace vostrel
