// Which pages without ruling edges the document-level table drivers skip.
#pragma once

#include <cstdint>

namespace vostrel {

// Auto: skipped unless a strategy is "text". Always: skipped. Never: kept.
enum class TableProbePolicy : uint8_t { Auto, Always, Never };

}  // namespace vostrel
