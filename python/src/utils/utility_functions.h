// mult_matrix, translate_matrix, apply_matrix_pt, apply_matrix_rect,
// format_int_alpha, format_int_roman, shorten_str, reorder_text_for_output
// and unpad_aes: small core helpers offered to Python.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::utils {

void register_utility_functions(pybind11::module_& m);

}  // namespace vostrel::py_bind::utils
