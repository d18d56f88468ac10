#pragma once

#include <string>

namespace CORVANE_KELTO {

/// The extension store signs a package over its publisher's signature, which it keeps under other names. This puts the
/// publisher's back in an unpacked package. One that the store has not signed is left alone.
int removeCounterSign(const std::string& folder);

} // namespace CORVANE_KELTO
