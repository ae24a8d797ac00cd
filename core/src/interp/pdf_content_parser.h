// PDFContentParser: turns the joined content streams of a page or form into
// content tokens: operands (arrays and dictionaries assembled), operator
// keywords with their operands handed out just before them, and whole inline
// images. It never fails: malformed bytes are skipped.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "interp/content_operands.h"
#include "interp/content_token.h"
#include "interp/segmented_content_lexer.h"
#include "model/shared_bytes.h"
#include "parser/ps_token.h"

namespace vostrel {

// An operand whose containers nest deeper than this is discarded like an
// unclosed one, so no operand handed out nests deeper (copying, converting
// and destroying operands stay shallow).
constexpr size_t kMaxOperandNesting = 32;

// Items reserved for a newly opened array or dictionary (TJ arrays of text
// usually hold a few dozen strings and numbers).
constexpr size_t kContextItemsReserve = 32;

// Operands kept on the stack for one operator, and items kept inside the
// arrays and dictionaries of one operator's operands. No operator needs more
// than a few dozen; past these, further ones up to the next operator are
// dropped and counted (take_dropped_operands), so that a few kilobytes of
// compressed numbers cannot become gigabytes of stack.
constexpr size_t kMaxOperands = 65536;
constexpr size_t kMaxOperandItems = size_t{1} << 20;
// Dropped operands between two Dropped steps, so that the caller can charge
// them against its budget and look at cancellation while they go by.
constexpr size_t kDroppedOperandsBatch = 4096;

class PDFContentParser {
 public:
  using Entry = std::pair<size_t, ContentToken>;

  explicit PDFContentParser(std::vector<SharedBytes> streams);
  // Copies each stream into a shared buffer.
  explicit PDFContentParser(const std::vector<Bytes>& streams);

  // The next token with its position; none once the content is exhausted.
  std::optional<Entry> next_with_pos();
  std::optional<ContentToken> next() {
    auto e = next_with_pos();
    if (!e) return std::nullopt;
    return std::move(e->second);
  }

  // The operator loop's path: the operands of the next operator (bottom
  // first) are swapped into `operands`, and the operator keyword or the
  // inline image is stored in `keyword` / `image`. At the end, operands
  // left without an operator are dropped. The same tokens as next_with_pos;
  // do not mix the two on one parser. Dropped: kDroppedOperandsBatch
  // operands were dropped and nothing is handed out yet.
  enum class Step : uint8_t { End, Keyword, InlineImage, Dropped };
  Step next_operation(ContentOperands& operands, Keyword& keyword, InlineImageToken& image);

  size_t total_len() const { return total_len_; }

  // Operands and items dropped past kMaxOperands / kMaxOperandItems since
  // the last call.
  size_t take_dropped_operands() { return std::exchange(dropped_, 0); }

  static PSTokenDict build_dict(std::vector<PSToken>&& items);

 private:
  enum class ContextKind : uint8_t { Array, Dict, Proc };
  struct Context {
    ContextKind kind;
    size_t pos;
    bool dead;  // nested too deep: collects nothing and closes to nothing
    // An outermost array of numbers, names and strings only, collected as
    // records from `flat_first` in the operands' array list; it turns into
    // tokens (items) at the first thing of another kind.
    bool flat;
    size_t flat_first;
    std::vector<PSToken> items;
  };

  // Reads up to the next operator keyword, inline image or the end; the
  // operands collected stay in operands_ / operand_pos_.
  Step step();
  void push_record(size_t pos, const ContentOperand& record);
  void push_token(size_t pos, PSToken&& token);
  // Room for one more operand (top level) or container item; counts a drop
  // when there is none.
  bool keep_operand() {
    if (operands_.size() < kMaxOperands) [[likely]]
      return true;
    ++dropped_;
    return false;
  }
  bool keep_item() {
    if (operand_items_ < kMaxOperandItems) [[likely]] {
      ++operand_items_;
      return true;
    }
    ++dropped_;
    return false;
  }
  // A dropped record's name or string bytes leave the buffer again.
  void drop_record_bytes(const ContentOperand& record);
  void open_context(ContextKind kind, size_t pos);
  void close_context(ContextKind kind);
  // Turns an open flat array into tokens.
  void unflatten(Context& c);
  void flush_operands();
  std::optional<Entry> take_pending();
  void read_inline_image(size_t id_pos);
  PSTokenDict build_inline_dict();
  void clear_operands() {
    operands_.clear();
    operand_pos_.clear();
    operand_items_ = 0;
  }
  static Bytes get_inline_eos(const PSTokenDict& dict);
  // The byte count of unfiltered data that the dictionary fixes (width,
  // height, bits and a colour space written out, or an image mask); none
  // otherwise.
  static std::optional<uint64_t> inline_data_length(const PSTokenDict& dict);

  size_t pos_ = 0;
  size_t total_len_ = 0;
  // Pending tokens, oldest at pending_head_; the vector is reused.
  std::vector<Entry> pending_;
  size_t pending_head_ = 0;
  // The operand stack and the positions of its operands, bottom first.
  ContentOperands operands_;
  std::vector<size_t> operand_pos_;
  // Items kept inside the containers of the operands being collected.
  size_t operand_items_ = 0;
  size_t dropped_ = 0;
  // The event step() stopped at.
  size_t event_pos_ = 0;
  Keyword event_keyword_;
  InlineImageToken event_image_;
  Keyword scratch_keyword_;
  std::vector<Context> context_stack_;
  bool in_inline_dict_ = false;
  // Set by next_with_pos, which hands out operand positions: the fast road
  // of step() keeps none.
  bool positions_ = false;
  bool exhausted_ = false;
  SegmentedContentLexer lexer_;
};

}  // namespace vostrel
