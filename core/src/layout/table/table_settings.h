// Settings of the table finder, with the page-skipping rule that reads them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "layout/table/explicit_line.h"
#include "layout/table/table_probe_policy.h"
#include "layout/table/text_settings.h"

namespace vostrel {

struct TableSettings {
  TableProbePolicy probe_policy = TableProbePolicy::Auto;
  // "lines", "lines_strict" or "text", compared byte for byte; any other text
  // leaves the direction to its explicit lines.
  std::string vertical_strategy = "lines";
  std::string horizontal_strategy = "lines";
  std::vector<ExplicitLine> explicit_vertical_lines;
  std::vector<ExplicitLine> explicit_horizontal_lines;
  double snap_x_tolerance = 3.0;  // 0 or less disables snapping
  double snap_y_tolerance = 3.0;
  double join_x_tolerance = 3.0;
  double join_y_tolerance = 3.0;
  double edge_min_length = 3.0;
  double edge_min_length_prefilter = 1.0;
  std::size_t min_words_vertical = 3;
  std::size_t min_words_horizontal = 1;
  double intersection_x_tolerance = 3.0;
  double intersection_y_tolerance = 3.0;
  TextSettings text_settings;

  // The defaults every caller starts from.
  static TableSettings defaults() { return TableSettings{}; }

  bool operator==(const TableSettings&) const = default;
};

// Whether either strategy is exactly "text".
bool uses_text_strategy(const TableSettings& settings);

// Whether a page yields no tables, given whether the edge probe found edges
// on it: a page with edges is always processed; one without is skipped under
// Always, kept under Never, and under Auto skipped unless a strategy is "text".
bool should_skip_tables(const TableSettings& settings, bool has_edges);

}  // namespace vostrel
