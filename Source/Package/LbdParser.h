#pragma once

#include "Records/Descriptor.h"

#include <string>
#include <string_view>

namespace CORVANE_KELTO {

/// Opens the block of configuration changes wherever it stands in the text, even inside a CDATA section.
constexpr char kConfigChangesTag[] = "<configuration-changes>";

/// Reads a descriptor into a fresh record. Gives kBadDescriptor, and an incomplete record, when the file cannot be
/// read or is not valid. After success no source that the record names leads out of the package's folder.
int parseLbdFile(const std::string& path, SLbdInfo& info);

/// The line of the first byte of `text` that is no UTF-8, or 0 when every byte is: the XML parser says only "invalid
/// token" of a file saved in another encoding.
size_t firstLineNotInUtf8(std::string_view text);

} // namespace CORVANE_KELTO
