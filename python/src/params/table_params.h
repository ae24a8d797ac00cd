// Table settings, explicit lines, boxes and page geometries given from
// Python, turned into the table finder's records. Everything here runs with
// the interpreter lock held and only reads the Python objects. Errors are
// Python exceptions: ValueError with the messages below for a wrong shape,
// the conversion's own TypeError or OverflowError for a wrong value type.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <vector>

#include "layout/table/explicit_line.h"
#include "layout/table/page_geometry.h"
#include "layout/table/table_settings.h"
#include "layout/table/text_dir.h"
#include "layout/table/text_settings.h"

namespace vostrel::py_bind::params {

// Absent (the `absent()` sentinel) or None gives the defaults; anything but a
// dict raises "table_settings must be a dict when provided". Entries apply in
// the dict's order, a later key overriding an earlier one.
TableSettings parse_table_settings(const pybind11::handle& table_settings);

// Applies a dict of text settings to `ts`; its "tolerance" is applied after
// the walk to the axes the same dict did not set.
void apply_text_settings_from_dict(TextSettings& ts, const pybind11::handle& dict);

// "ttb", "btt", "ltr" or "rtl"; ValueError "Invalid text direction: <text>".
TextDir parse_text_dir(const std::string& text);

// None gives no lines; a non-sequence raises "explicit lines must be a
// list/tuple"; unusable items are skipped.
std::vector<ExplicitLine> parse_explicit_lines(const pybind11::handle& obj);

// A 4-tuple of numbers or a sequence of four numbers; otherwise ValueError
// "<label> must be a 4-tuple/list of floats".
std::array<double, 4> parse_bbox(const pybind11::handle& obj, const char* label);

// A sequence of geometries, each a dict with "page_bbox", "mediabox" and
// optional "initial_doctop" and "force_crop", or a 4-item sequence of the
// same in that order. The count is checked by the caller.
std::vector<PageGeometry> parse_page_geometries(const pybind11::handle& obj);

// The geometry record from its four parts, boxes taken in the order given.
PageGeometry make_page_geometry(const std::array<double, 4>& page_bbox,
                                const std::array<double, 4>& mediabox, double initial_doctop,
                                bool force_crop);

}  // namespace vostrel::py_bind::params
