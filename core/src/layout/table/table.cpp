#include "layout/table/table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "layout/table/cell_text.h"
#include "layout/table/key_f64.h"
#include "layout/table/layout_text.h"
#include "layout/table/table_ids.h"

namespace vostrel {

namespace {

// Tops closer than this (the 64-bit machine epsilon, as a distance) are one row.
constexpr double kRowEpsilon = 2.220446049250313e-16;

enum class CellEventKind : uint8_t { Add = 0, Remove = 1 };

struct CellEvent {
  double y;
  CellEventKind kind;
  std::size_t cell_id;
};

bool char_in_bbox_mid(const BBox& cell, double h_mid, double v_mid) {
  return cell.x0 <= h_mid && h_mid < cell.x1 && cell.top <= v_mid && v_mid < cell.bottom;
}

}  // namespace

namespace grid {

// The result is that of testing every character against every cell; a
// sweep down the page keeps only the cells whose rows the character's
// midpoint can be in. Cells that cannot hold a midpoint (top not below
// bottom, NaN) and characters with a NaN midpoint take no part.

std::vector<std::vector<table::CharId>> chars_in_cells(std::span<const BBox> cells,
                                                       std::span<const CharObj> chars) {
  std::vector<std::vector<table::CharId>> out(cells.size());
  std::vector<CellEvent> events;
  events.reserve(2 * cells.size());
  for (std::size_t id = 0; id < cells.size(); ++id) {
    if (!(cells[id].top < cells[id].bottom)) continue;
    events.push_back({cells[id].top, CellEventKind::Add, id});
    events.push_back({cells[id].bottom, CellEventKind::Remove, id});
  }
  if (events.empty()) return out;
  std::stable_sort(events.begin(), events.end(), [](const CellEvent& a, const CellEvent& b) {
    if (a.y != b.y) return a.y < b.y;
    return a.kind < b.kind;
  });

  struct Mid {
    double v, h;
    std::size_t pos;
  };
  std::vector<Mid> mids;
  mids.reserve(chars.size());
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const CharObj& c = chars[j];
    const double v = (c.top + c.bottom) * 0.5;
    const double h = (c.x0 + c.x1) * 0.5;
    if (!std::isnan(v) && !std::isnan(h)) mids.push_back({v, h, j});
  }
  std::stable_sort(mids.begin(), mids.end(), [](const Mid& a, const Mid& b) { return a.v < b.v; });

  // Active cells: those with top <= v < bottom, once every event at or
  // above v has been applied.
  std::vector<std::size_t> active;
  std::vector<std::size_t> slot(cells.size(), SIZE_MAX);
  std::size_t next = 0;
  for (const Mid& m : mids) {
    for (; next < events.size() && events[next].y <= m.v; ++next) {
      const CellEvent& e = events[next];
      if (e.kind == CellEventKind::Add) {
        slot[e.cell_id] = active.size();
        active.push_back(e.cell_id);
      } else if (slot[e.cell_id] != SIZE_MAX) {
        const std::size_t at = slot[e.cell_id];
        active[at] = active.back();
        slot[active[at]] = at;
        active.pop_back();
        slot[e.cell_id] = SIZE_MAX;
      }
    }
    for (std::size_t id : active) {
      if (char_in_bbox_mid(cells[id], m.h, m.v)) out[id].push_back(table::CharId{m.pos});
    }
  }
  for (auto& list : out) std::sort(list.begin(), list.end());
  return out;
}

}  // namespace grid

std::vector<CellGroup> Table::rows() const {
  std::vector<BBox> sorted = cells;
  reals::stable_sort_by_key(sorted, [](const BBox& b) { return std::pair{b.top, b.x0}; });

  std::vector<double> columns;
  columns.reserve(sorted.size());
  for (const BBox& b : sorted) columns.push_back(b.x0);
  reals::stable_sort_by_key(columns, [](double x) { return x; });
  // Exact duplicates merge (so do -0.0 and +0.0); NaNs never do.
  columns.erase(std::unique(columns.begin(), columns.end(),
                            [](double a, double b) { return b - a == 0.0; }),
                columns.end());

  std::vector<CellGroup> out;
  std::size_t start = 0;
  while (start < sorted.size()) {
    std::size_t end = start + 1;
    // Chained from cell to cell; a NaN difference starts a new row.
    while (end < sorted.size() && std::fabs(sorted[end].top - sorted[end - 1].top) < kRowEpsilon) ++end;
    std::unordered_map<KeyF64, const BBox*, KeyF64Hash> by_x0;
    for (std::size_t i = start; i < end; ++i) by_x0[KeyF64(sorted[i].x0)] = &sorted[i];
    CellGroup row;
    row.cells.reserve(columns.size());
    for (double x : columns) {
      const auto it = by_x0.find(KeyF64(x));
      row.cells.push_back(it == by_x0.end() ? std::nullopt : std::optional<BBox>(*it->second));
    }
    out.push_back(std::move(row));
    start = end;
  }
  return out;
}

TableRows Table::extract(std::span<const CharObj> chars, const TextSettings& settings,
                         const ArenaLookup& arena) const {
  const std::vector<CellGroup> groups = rows();
  // Present cells numbered row by row, slot by slot.
  std::vector<BBox> present;
  std::vector<std::vector<std::optional<std::size_t>>> grid;
  grid.reserve(groups.size());
  for (const CellGroup& g : groups) {
    auto& ids = grid.emplace_back();
    ids.reserve(g.cells.size());
    for (const std::optional<BBox>& c : g.cells) {
      if (!c) {
        ids.emplace_back();
        continue;
      }
      ids.emplace_back(present.size());
      present.push_back(*c);
    }
  }

  const std::vector<std::vector<table::CharId>> members = grid::chars_in_cells(present, chars);
  TableRows out;
  out.reserve(grid.size());
  for (const auto& ids : grid) {
    auto& row = out.emplace_back();
    row.reserve(ids.size());
    for (const std::optional<std::size_t>& id : ids) {
      if (!id) {
        row.emplace_back();
      } else if (members[*id].empty()) {
        row.emplace_back(std::string());
      } else if (settings.layout) {
        row.emplace_back(text::extract_text_from_char_ids_layout(chars, members[*id], settings,
                                                                 present[*id], arena));
      } else {
        row.emplace_back(text::extract_text_from_char_ids(chars, members[*id], settings, arena));
      }
    }
  }
  return out;
}

}  // namespace vostrel
