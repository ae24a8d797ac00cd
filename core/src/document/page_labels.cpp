/*
 * Turns a page-label number tree into label texts, one at a time. create() flattens the tree into
 * ranges sorted by start page and loads the first; next() then formats the current value, steps
 * the value and the page, and loads the following range when its start is reached. Style, prefix
 * and counters describe the current range and are replaced together by init_range().
 */
#include "document/page_labels.h"

#include <algorithm>
#include <unordered_set>

#include "document/pdf_document.h"
#include "utils/text_helpers.h"
#include "utils/utf8.h"

namespace vostrel {
namespace {

// A label prefix as text: UTF-16BE after its byte-order mark, UTF-8 when the
// bytes are valid UTF-8, PDFDocEncoding otherwise.
std::string prefix_text(const Bytes& b) {
  const std::string_view raw(reinterpret_cast<const char*>(b.data()), b.size());
  const bool utf16 = b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
  if (!utf16 && is_valid_utf8(raw)) return std::string(raw);
  return decode_text(ByteView(b.data(), b.size()));
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Adds as unsigned, where overflow wraps, because signed overflow is undefined; a /St of INT64_MAX
// is followed by INT64_MIN.
int64_t wrapping_inc(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) + 1); }

// The resolved value and the object number it came from (0 for direct values).
Result<std::pair<PDFObjectPtr, uint32_t>> resolve_with_id(const PDFDocument& doc, const PDFObject& obj) {
  const PDFObjRef* r = obj.ref_if();
  PDFObjectPtr p = VOSTREL_TRY(doc.resolve_internal_shared(obj));
  return std::make_pair(std::move(p), r ? r->objid : 0u);
}

}  // namespace

std::string format_roman(uint32_t n) {
  if (n == 0) return {};
  if (n >= kMaxRomanLabelValue) return std::to_string(n);
  // Values must descend and include the subtractive pairs for the greedy loop to work: 1994 takes
  // 1000, 900, 90 and 4, giving "mcmxciv".
  static constexpr std::pair<uint32_t, const char*> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [value, text] : kTable) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  return out;
}

std::string format_alpha(uint32_t n) {
  std::string out;
  uint64_t v = n;
  while (v > 0) {
    // There is no zero digit, so each step first shifts 1..26 to 0..25: 28 becomes 27, giving 'b'
    // and leaving 1, which becomes 0 and gives 'a'; reversed, "ab".
    --v;
    out.push_back(static_cast<char>('a' + v % 26));
    v /= 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Result<std::vector<PageLabels::Range>> PageLabels::parse_number_tree(const PDFDocument& doc,
                                                                     const PDFDict& node,
                                                                     uint32_t node_objid) {
  std::vector<Range> out;
  std::unordered_set<uint32_t> entered;
  // The starting node counts as entered, so a kid that refers back to it is skipped. Direct nodes
  // have number 0 and are not tracked.
  if (node_objid != 0) entered.insert(node_objid);

  // A node's own /Nums pairs first, then each kid's in kid order, depth first;
  // iterative so that deep trees cannot exhaust the stack.
  auto take_nums = [&](const PDFDict& d) -> Status {
    const PDFObject* nums_entry = dict_get(d, "Nums");
    if (nums_entry == nullptr) return {};
    PDFObjectPtr nums_obj = VOSTREL_TRY(doc.resolve_internal_shared(*nums_entry));
    const PDFArray* nums = VOSTREL_TRY(nums_obj->as_array());
    // A last key without a value is ignored.
    for (size_t i = 0; i + 1 < nums->size(); i += 2) {
      const int64_t key = VOSTREL_TRY((*nums)[i].as_int());
      PDFObjectPtr value = VOSTREL_TRY(doc.resolve_internal_shared((*nums)[i + 1]));
      const PDFDict* vd = value->dict_if();
      // Counts the ranges of the whole tree, not of this node, since all nodes append to the same
      // list.
      if (out.size() >= kMaxPageLabelRanges) return PdfError::syntax_error("page label tree too large");
      // A value that is not a dictionary still starts a range, one without style or prefix, and so
      // ends the range before it.
      out.emplace_back(key, vd ? *vd : PDFDict{});
    }
    return {};
  };
  struct Frame {
    PDFObjectPtr holder;  // keeps the kids array alive
    const PDFArray* kids;
    size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const PDFDict& d) -> Status {
    VOSTREL_CHECK(take_nums(d));
    const PDFObject* kids_entry = dict_get(d, "Kids");
    if (kids_entry == nullptr) return {};
    PDFObjectPtr kids_obj = VOSTREL_TRY(doc.resolve_internal_shared(*kids_entry));
    const PDFArray* kids = VOSTREL_TRY(kids_obj->as_array());
    stack.push_back(Frame{std::move(kids_obj), kids, 0});
    return {};
  };

  VOSTREL_CHECK(enter(node));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.kids->size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before enter() runs, because its push_back may move the frames and
    // leave top dangling.
    const PDFObject& kid = (*top.kids)[top.next++];
    auto [kid_obj, kid_id] = VOSTREL_TRY(resolve_with_id(doc, kid));
    const PDFDict* kd = VOSTREL_TRY(kid_obj->as_dict());
    // A node listed under two parents is likewise taken once, at its first visit.
    if (kid_id != 0 && !entered.insert(kid_id).second) continue;  // a cycle contributes nothing
    VOSTREL_CHECK(enter(*kd));
  }

  std::stable_sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  return out;
}

Result<PageLabels> PageLabels::create(const PDFDocument& doc, const PDFObject& tree, size_t page_count,
                                      uint32_t tree_objid) {
  const PDFDict* root = VOSTREL_TRY(tree.as_dict());
  std::vector<Range> ranges = VOSTREL_TRY(parse_number_tree(doc, *root, tree_objid));
  if (ranges.empty()) return PdfError::no_page_labels();
  // Pages before the first key need a range too: when the tree starts at 3, pages 0 to 2 get empty
  // labels.
  if (ranges.front().first != 0) ranges.insert(ranges.begin(), Range{0, PDFDict{}});
  PageLabels labels;
  labels.doc_ = &doc;
  labels.ranges_ = std::move(ranges);
  labels.page_count_ = page_count;
  labels.init_range(0);
  return labels;
}

void PageLabels::init_range(size_t range_idx) {
  if (range_idx >= ranges_.size()) return;
  range_idx_ = range_idx;
  const auto& [start, dict] = ranges_[range_idx];
  current_page_ = start;
  // Style, prefix and value go back to their defaults first, so that a key missing here does not
  // keep the previous range's setting.
  style_.reset();
  if (const PDFObject* s = dict_get(dict, "S"))
    if (const std::string* name = s->name_if()) style_ = *name;
  prefix_.clear();
  if (const PDFObject* p = dict_get(dict, "P"))
    if (const Bytes* b = p->string_if()) prefix_ = prefix_text(*b);
  current_value_ = 1;
  if (const PDFObject* st = dict_get(dict, "St"))
    if (const int64_t* v = st->int_if()) current_value_ = *v;
  // The last range has no end and runs on to the page count.
  range_end_.reset();
  if (range_idx + 1 < ranges_.size()) range_end_ = ranges_[range_idx + 1].first;
}

std::string PageLabels::format_label() const {
  std::string number;
  if (style_ && style_->size() == 1) {
    // Roman and letter styles use the low 32 bits of the value, while 'D' prints the whole signed
    // number. With no style, or an unknown one, the label is the prefix alone.
    const auto v32 = static_cast<uint32_t>(static_cast<uint64_t>(current_value_));
    switch ((*style_)[0]) {
      case 'D': number = std::to_string(current_value_); break;
      case 'R': number = upper(format_roman(v32)); break;
      case 'r': number = format_roman(v32); break;
      case 'A': number = upper(format_alpha(v32)); break;
      case 'a': number = format_alpha(v32); break;
      default: break;
    }
  }
  return prefix_ + number;
}

std::optional<std::string> PageLabels::next() {
  // Returns before changing any state, so calls after the end keep giving none.
  if (static_cast<uint64_t>(current_page_) >= page_count_) return std::nullopt;
  // With style r from page 0 and D from page 4, the labels run i, ii, iii, iv, 1: at page 4 the
  // new range is loaded before formatting.
  if (range_end_ && current_page_ >= *range_end_) init_range(range_idx_ + 1);
  std::string label = format_label();
  current_value_ = wrapping_inc(current_value_);
  current_page_ = wrapping_inc(current_page_);
  return label;
}

void PageLabels::skip(size_t n) {
  // Goes through next() so that range changes take effect on the way, and stops at the end however
  // large n is.
  for (size_t i = 0; i < n; ++i)
    if (!next()) return;
}

}  // namespace vostrel
