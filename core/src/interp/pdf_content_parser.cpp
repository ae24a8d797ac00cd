/*
 * Assembles lexer output into operands and stops at events. step() reads until it meets an
 * operator keyword, an inline image, the end or a batch of dropped operands. Meanwhile push_record
 * and push_token send each value to the innermost open container on context_stack_, or to the
 * operand stack when none is open. next_with_pos queues the collected operands ahead of their
 * operator in pending_, while next_operation swaps the whole stack out to its caller. Name and
 * string bytes live in a buffer owned by operands_, so records depend on it until they are
 * converted or cleared.
 */
#include "interp/pdf_content_parser.h"

#include <cstdint>
#include <string_view>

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
  // Set in the body because total_len_ is declared before lexer_: an initializer for it would run
  // before the lexer exists.
  total_len_ = lexer_.total_len();
}

PDFContentParser::PDFContentParser(const std::vector<Bytes>& streams)
    : PDFContentParser(share_all(streams)) {}

std::optional<PDFContentParser::Entry> PDFContentParser::take_pending() {
  if (pending_head_ >= pending_.size()) return std::nullopt;
  // Moved out before the queue may be cleared below, since clear() destroys the slot it came from.
  Entry e = std::move(pending_[pending_head_++]);
  if (pending_head_ == pending_.size()) {
    pending_.clear();  // keeps the capacity for the next operator
    pending_head_ = 0;
  }
  return e;
}

// Pairs operands_[i] with operand_pos_[i], so both must have the same length. That holds on the
// next_with_pos path, where positions_ keeps step() off the number run that records no positions.
void PDFContentParser::flush_operands() {
  for (size_t i = 0; i < operands_.size(); ++i)
    pending_.emplace_back(operand_pos_[i], ContentToken::operand(operands_.take_token(operands_[i])));
  clear_operands();
}

void PDFContentParser::drop_record_bytes(const ContentOperand& record) {
  if (record.kind() != ContentOperand::Kind::Name && record.kind() != ContentOperand::Kind::String) return;
  Bytes& bytes = operands_.byte_sink();
  // Bytes can be cut off only at the tail of the buffer. With 120 bytes held, a record at offset
  // 112 of length 8 ends at 120 and the buffer shrinks to 112; a record followed by other bytes
  // leaves them in place.
  if (record.offset() + record.length() == bytes.size()) bytes.resize(record.offset());
}

// A dead context swallows the record before keep_item is asked, so it neither uses up the item
// budget nor counts as a drop. keep_item increments its counter, so it must be called once per
// item.
void PDFContentParser::push_record(size_t pos, const ContentOperand& record) {
  if (!context_stack_.empty()) {
    Context& c = context_stack_.back();
    if (c.dead) return;
    if (!keep_item()) {
      drop_record_bytes(record);
      return;
    }
    if (c.flat)
      operands_.array_list().push_back(record);
    else
      c.items.push_back(operands_.to_token(record));
    return;
  }
  if (!keep_operand()) {
    drop_record_bytes(record);
    return;
  }
  operands_.push(record);
  operand_pos_.push_back(pos);
}

void PDFContentParser::push_token(size_t pos, PSToken&& token) {
  if (!context_stack_.empty()) {
    Context& c = context_stack_.back();
    if (c.dead || !keep_item()) return;
    // The records gathered so far must become tokens before this one is appended, or the array
    // would lose its order.
    if (c.flat) unflatten(c);
    c.items.push_back(std::move(token));
    return;
  }
  if (!keep_operand()) return;
  operands_.push_token(std::move(token));
  operand_pos_.push_back(pos);
}

// Records below flat_first belong to arrays already closed for the same operator, so the list is
// cut back to that index and not emptied.
void PDFContentParser::unflatten(Context& c) {
  std::vector<ContentOperand>& list = operands_.array_list();
  c.items.reserve(list.size() - c.flat_first);
  for (size_t i = c.flat_first; i < list.size(); ++i) c.items.push_back(operands_.to_token(list[i]));
  list.resize(c.flat_first);
  c.flat = false;
}

void PDFContentParser::open_context(ContextKind kind, size_t pos) {
  // Too deep: the whole outermost operand is discarded, as if left unclosed.
  if (context_stack_.size() >= kMaxOperandNesting && !context_stack_.front().dead) {
    // With 32 containers open, the next opening marks all of them dead and frees their items. The
    // test on front() keeps this from being repeated for each deeper bracket.
    for (Context& c : context_stack_) {
      c.dead = true;
      c.items.clear();
    }
  }
  // The parent is converted first, so its earlier items precede the nested container and the list
  // size recorded below no longer includes them.
  if (!context_stack_.empty() && context_stack_.back().flat) unflatten(context_stack_.back());
  // Deadness is inherited, yet the context is still pushed, so that closing brackets keep pairing
  // with their openings until the outermost one closes.
  bool dead = !context_stack_.empty() && context_stack_.back().dead;
  const bool flat = context_stack_.empty() && kind == ContextKind::Array;
  context_stack_.push_back(Context{kind, pos, dead, flat, operands_.array_list().size(), {}});
  // One allocation for a typical array instead of growing element by element.
  if (!dead && !flat) context_stack_.back().items.reserve(kContextItemsReserve);
}

void PDFContentParser::close_context(ContextKind kind) {
  if (context_stack_.empty()) return;  // a closing bracket with nothing open
  // Popped before anything is pushed, so that push_record and push_token see the enclosing
  // container, or the operand stack, as their target.
  Context c = std::move(context_stack_.back());
  context_stack_.pop_back();
  std::vector<ContentOperand>& list = operands_.array_list();
  // A mismatched bracket still closes the innermost container. In "[ 1 >> 2 ]" the ">>" discards
  // the array with its 1, then 2 becomes a plain operand and "]" finds nothing open.
  if (c.dead || c.kind != kind) {  // discarded with its items
    if (c.flat) list.resize(c.flat_first);
    return;
  }
  if (c.flat) {
    push_record(c.pos, ContentOperand::make_array(c.flat_first, list.size() - c.flat_first));
    return;
  }
  // Braces have no token type of their own here: a Proc closes to an array token, as a nested
  // array does.
  PSToken token = kind == ContextKind::Dict ? PSToken::make_dict(build_dict(std::move(c.items)))
                                            : PSToken::make_array(std::move(c.items));
  push_token(c.pos, std::move(token));
}

// Pairs names with whatever item follows, even another name. "/A 1 2 /B 3 /C" gives A=1 and B=3:
// the stray 2 is skipped, and C is dropped for want of a value. A repeated key keeps its last
// value.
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

// Applies the pairing of build_dict to the operand stack, where the entries between BI and ID were
// collected. The values must be taken before clear_operands, which also keeps them from reaching
// the next operator.
PSTokenDict PDFContentParser::build_inline_dict() {
  PSTokenDict dict;
  size_t i = 0;
  while (i < operands_.size()) {
    if (operands_[i].kind() == ContentOperand::Kind::Name && i + 1 < operands_.size()) {
      std::string key = operands_.name_text(operands_[i]);
      dict.insert_or_assign(std::move(key), operands_.take_token(operands_[i + 1]));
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
      // In a filter chain the first entry is the first to be decoded, so it describes the bytes as
      // they stand in the content and decides how they end.
      if (const PSTokenArray* a = it->second.array_if(); a && !a->empty()) name = (*a)[0].literal_if();
    }
  }
  if (name && (*name == "ASCII85Decode" || *name == "A85")) return Bytes{0x7E, 0x3E};
  return Bytes{'E', 'I'};
}

namespace {

// The abbreviated key wins when both spellings are present. The pointer refers into `dict` and is
// valid while that entry stays in place.
const PSToken* inline_entry(const PSTokenDict& dict, std::string_view abbreviation, std::string_view key) {
  auto it = dict.find(abbreviation);
  if (it == dict.end()) it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

// A missing entry, a value that is not an integer and anything below 1 all give none, so the cast
// to unsigned cannot wrap.
std::optional<uint64_t> positive_int(const PSToken* t) {
  if (t == nullptr || t->int_if() == nullptr || *t->int_if() < 1) return std::nullopt;
  return static_cast<uint64_t>(*t->int_if());
}

// Components of an inline colour space written out in full; none for a
// resource name or a space whose count is not in the dictionary itself.
std::optional<uint64_t> inline_components(const PSToken* cs) {
  if (cs == nullptr) return std::nullopt;
  const std::string* name = cs->literal_if();
  if (name == nullptr) {
    const PSTokenArray* a = cs->array_if();
    if (a == nullptr || a->empty()) return std::nullopt;
    name = (*a)[0].literal_if();
    if (name == nullptr) return std::nullopt;
    // An indexed space stores one index per pixel, whatever its base space has.
    if (*name == "I" || *name == "Indexed") return 1;
    if (*name == "CalGray") return 1;
    if (*name == "CalRGB" || *name == "Lab") return 3;
    // A one-element array such as [/DeviceRGB] is read like the bare name; a longer array of
    // another family gives no count.
    if (a->size() != 1) return std::nullopt;
  }
  if (*name == "G" || *name == "DeviceGray") return 1;
  if (*name == "RGB" || *name == "DeviceRGB") return 3;
  if (*name == "CMYK" || *name == "DeviceCMYK") return 4;
  return std::nullopt;
}

}  // namespace

// Rows are padded to whole bytes. Width 10, height 4, RGB at 8 bits gives (240 + 7) / 8 = 30 bytes
// a row and 120 in all; a mask of that size gives (10 + 7) / 8 = 2 a row and 8 in all.
std::optional<uint64_t> PDFContentParser::inline_data_length(const PSTokenDict& dict) {
  if (const PSToken* f = inline_entry(dict, "F", "Filter")) {
    const PSTokenArray* a = f->array_if();
    // An empty filter array means unfiltered data, so the length can still be computed.
    if (a == nullptr || !a->empty()) return std::nullopt;
  }
  const std::optional<uint64_t> w = positive_int(inline_entry(dict, "W", "Width"));
  const std::optional<uint64_t> h = positive_int(inline_entry(dict, "H", "Height"));
  constexpr uint64_t kMaxSide = uint64_t{1} << 32;
  if (!w || !h || *w > kMaxSide || *h > kMaxSide) return std::nullopt;
  uint64_t bits = 1;
  uint64_t components = 1;
  const PSToken* mask = inline_entry(dict, "IM", "ImageMask");
  // A mask is one bit per pixel, so its depth and colour space entries are not consulted.
  if (mask == nullptr || mask->bool_if() == nullptr || !*mask->bool_if()) {
    const std::optional<uint64_t> bpc = positive_int(inline_entry(dict, "BPC", "BitsPerComponent"));
    const std::optional<uint64_t> n = inline_components(inline_entry(dict, "CS", "ColorSpace"));
    if (!bpc || *bpc > 16 || !n) return std::nullopt;
    bits = *bpc;
    components = *n;
  }
  // A row holds below 2^38 bits; only the product with the rows can overflow.
  const uint64_t row = (*w * components * bits + 7) / 8;
  uint64_t total;
  if (__builtin_mul_overflow(row, *h, &total)) return std::nullopt;
  return total;
}

void PDFContentParser::read_inline_image(size_t id_pos) {
  in_inline_dict_ = false;
  // The dictionary comes first because both the end marker and the expected length are derived
  // from it.
  event_image_.dict = build_inline_dict();
  Bytes marker = get_inline_eos(event_image_.dict);
  event_image_.data = lexer_.read_inline_data(marker, inline_data_length(event_image_.dict));
  pos_ = lexer_.tell();
  event_pos_ = id_pos;
}

PDFContentParser::Step PDFContentParser::step() {
  if (exhausted_) return Step::End;
  using Lexed = SegmentedContentLexer::OperandStatus;
  Keyword& kw = scratch_keyword_;
  ContentOperand record;
  // Drops are measured from this call's start. Returning Dropped leaves the operands and open
  // containers in place, so the next call resumes in the middle of the same operator.
  size_t reported = dropped_;
  while (true) {
    if (dropped_ >= reported + kDroppedOperandsBatch) return Step::Dropped;
    size_t tpos = 0;
    Lexed status;
    if (!positions_ && !context_stack_.empty() && context_stack_.back().flat &&
        !context_stack_.back().dead && operand_items_ < kMaxOperandItems) {
      // A kerned text array's numbers and strings straight into the list,
      // as push_record would put them there one by one.
      const size_t n = lexer_.lex_array_run(operands_.array_list(), operands_.byte_sink(),
                                            kMaxOperandItems - operand_items_);
      if (n > 0) {
        operand_items_ += n;
        // Error recovery and the progress rule below both work from pos_, so a fast run must bring
        // it up to date.
        pos_ = lexer_.tell();  // the end of the last item read, as the general road leaves it
      }
    }
    if (!positions_ && context_stack_.empty()) {
      // Numbers straight onto the stack up to the operator: what the general
      // road below does with them (each consumes bytes, none is dropped).
      if (lexer_.lex_plain_run(operands_, kMaxOperands, kw, tpos)) {
        status = Lexed::Keyword;
      } else {
        pos_ = lexer_.tell();  // the end of the last number read, as the general road leaves it
        status = lexer_.lex_operand(tpos, record, kw, operands_.byte_sink());
      }
    } else {
      status = lexer_.lex_operand(tpos, record, kw, operands_.byte_sink());
    }
    if (status == Lexed::Error) {
      // Resume one byte on: after an unterminated string its content is read
      // as ordinary tokens (the lexer keeps such retries linear).
      ++pos_;
      lexer_.set_pos(pos_);
      continue;
    }
    if (status == Lexed::End) {
      exhausted_ = true;
      context_stack_.clear();  // open containers vanish without a trace
      return Step::End;
    }
    // Progress rule: a token that consumed nothing still moves on by one byte.
    const size_t t = lexer_.tell();
    // With pos_ and the lexer both at 40, reading goes on at 41. At total_len_ there is no byte
    // left to skip.
    pos_ = (t <= pos_ && pos_ < total_len_) ? pos_ + 1 : t;
    if (t != pos_) lexer_.set_pos(pos_);

    if (status == Lexed::Operand) {
      push_record(tpos, record);
      continue;
    }
    switch (kw.kind()) {
      case Keyword::Kind::ArrayStart: open_context(ContextKind::Array, tpos); continue;
      case Keyword::Kind::DictStart: open_context(ContextKind::Dict, tpos); continue;
      case Keyword::Kind::BraceOpen: open_context(ContextKind::Proc, tpos); continue;
      case Keyword::Kind::ArrayEnd: close_context(ContextKind::Array); continue;
      case Keyword::Kind::DictEnd: close_context(ContextKind::Dict); continue;
      case Keyword::Kind::BraceClose: close_context(ContextKind::Proc); continue;
      default: break;
    }
    // Inside a container every other word is an item, even an operator name, so an unclosed array
    // swallows operators until a closing bracket or the end.
    if (!context_stack_.empty()) {
      push_token(tpos, PSToken::make_keyword(kw));
      continue;
    }
    if (kw.is(Keyword::Kind::BI)) {
      in_inline_dict_ = true;
      // Operands left over from before BI must not be paired into the image dictionary.
      clear_operands();
      continue;
    }
    if (kw.is(Keyword::Kind::ID) && in_inline_dict_) {
      read_inline_image(tpos);
      return Step::InlineImage;
    }
    if (kw.is(Keyword::Kind::EI)) continue;
    if (in_inline_dict_) {
      // Until ID arrives, other words are collected as operands, so that one can serve as the
      // value of the key before it.
      push_token(tpos, PSToken::make_keyword(kw));
      continue;
    }
    event_keyword_.take(kw);
    event_pos_ = tpos;
    return Step::Keyword;
  }
}

std::optional<PDFContentParser::Entry> PDFContentParser::next_with_pos() {
  // Must be set before the first step(), so that a position is stored with every operand.
  positions_ = true;
  if (auto e = take_pending()) return e;
  Step s = step();
  while (s == Step::Dropped) s = step();
  switch (s) {
    case Step::End: flush_operands(); break;
    case Step::Keyword:
      flush_operands();
      pending_.emplace_back(event_pos_, ContentToken::keyword(std::move(event_keyword_)));
      break;
    case Step::InlineImage:
      pending_.emplace_back(event_pos_, ContentToken::inline_image(std::move(event_image_)));
      event_image_ = InlineImageToken();
      break;
    case Step::Dropped: break;
  }
  return take_pending();
}

PDFContentParser::Step PDFContentParser::next_operation(ContentOperands& operands, Keyword& keyword,
                                                        InlineImageToken& image) {
  Step s = step();
  // Emptied before the swap, so operands_ gets back a clean stack. On Dropped the caller sees no
  // operands while the parser keeps its own.
  operands.clear();
  switch (s) {
    case Step::End: clear_operands(); break;
    case Step::Keyword:
      operands.swap(operands_);  // both keep their capacity
      operand_pos_.clear();
      operand_items_ = 0;
      keyword.take(event_keyword_);
      break;
    case Step::InlineImage:
      image = std::move(event_image_);
      event_image_ = InlineImageToken();
      break;
    case Step::Dropped: break;  // still collecting
  }
  return s;
}

}  // namespace vostrel
