#pragma once

#include "foundation/data/IQZMap.h"

#include <optional>
#include <string_view>

namespace CORVANE_KELTO {

/// Runs one of the calls about files. False is "no" as well as "it failed"; nothing means that there is no such call.
/// Throws QZBadCast when a path is missing or no string.
std::optional<bool> runFileCall(std::string_view name, const qzfoundation::data::IQZMap& parameters);

} // namespace CORVANE_KELTO
