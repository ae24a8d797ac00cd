/*
 * Compares strategy strings exactly and decides whether a page without ruling edges skips the
 * table search.
 */
#include "layout/table/table_settings.h"

namespace vostrel {

bool uses_text_strategy(const TableSettings& settings) {
  return settings.vertical_strategy == "text" || settings.horizontal_strategy == "text";
}

bool should_skip_tables(const TableSettings& settings, bool has_edges) {
  if (has_edges) return false;
  switch (settings.probe_policy) {
    case TableProbePolicy::Auto: return !uses_text_strategy(settings);
    case TableProbePolicy::Always: return true;
    case TableProbePolicy::Never: return false;
  }
  // Reached only by a value outside the three enumerators.
  return true;
}

}  // namespace vostrel
