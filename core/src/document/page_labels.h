// PageLabels: the lazy sequence of page-label texts from the catalog's
// /PageLabels number tree, one per page in page order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error/result.h"
#include "model/pdf_object.h"

namespace vostrel {

class PDFDocument;

// Page-label number formats. Both give "" for 0. Roman numerals have no upper
// bound in principle (4000 is "mmmm"); values from kMaxRomanLabelValue on are
// written in decimal so that a label stays short.
inline constexpr uint32_t kMaxRomanLabelValue = 100000;
std::string format_roman(uint32_t n);
// Bijective base 26: 1 "a", 26 "z", 27 "aa".
std::string format_alpha(uint32_t n);

class PageLabels {
 public:
  // Nodes may share one /Nums array; the ranges collected from a tree are
  // bounded so that such sharing cannot exhaust memory.
  static constexpr size_t kMaxPageLabelRanges = size_t{1} << 20;

  using Range = std::pair<int64_t, PDFDict>;

  // `tree` is the resolved /PageLabels object; `tree_objid` its object number
  // when the catalog referred to it (0 otherwise).
  static Result<PageLabels> create(const PDFDocument& doc, const PDFObject& tree, size_t page_count,
                                   uint32_t tree_objid = 0);
  // The (key, label dictionary) pairs of a number tree, sorted by key (stable).
  static Result<std::vector<Range>> parse_number_tree(const PDFDocument& doc, const PDFDict& node,
                                                      uint32_t node_objid = 0);

  void init_range(size_t range_idx);
  std::string format_label() const;
  // The next label, or none at the end.
  std::optional<std::string> next();
  // Computes and discards up to n labels.
  void skip(size_t n);

  const std::vector<Range>& ranges() const { return ranges_; }
  size_t page_count() const { return page_count_; }

 private:
  PageLabels() = default;

  const PDFDocument* doc_ = nullptr;
  std::vector<Range> ranges_;
  size_t range_idx_ = 0;
  int64_t current_value_ = 1;
  int64_t current_page_ = 0;
  std::optional<int64_t> range_end_;
  std::optional<std::string> style_;
  std::string prefix_;
  size_t page_count_ = 0;
};

}  // namespace vostrel
