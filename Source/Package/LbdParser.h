#pragma once

#include "Records/Descriptor.h"

#include <Poco/Exception.h>

#include <string>
#include <string_view>

namespace CORVANE_KELTO {

/// Opens the block of configuration changes wherever it stands in the text, even inside a CDATA section.
constexpr char kConfigChangesTag[] = "<configuration-changes>";

/// Reads a descriptor into a fresh record. Gives kBadDescriptor, and an incomplete record, when the file cannot be
/// read or is not valid. After success no source that the record names leads out of the package's folder.
int parseLbdFile(const std::string& path, SLbdInfo& info);

/// What `text`, a package's XML file that the parser refused with `error`, likely holds wrong, in sentences that
/// follow the error's own words, or "": the parser says only "invalid token" of a file saved in another encoding, of
/// a bare "&" and of a "--" inside a comment.
std::string explainNotWellFormed(std::string_view text, const Poco::Exception& error);

/// Warns when `text`, a package's XML file that `what` names, declares an encoding other than UTF-8 while it is
/// saved in UTF-8 with letters beyond ASCII: the parser reads it in the declared encoding, which garbles them.
void warnOfMisdeclaredEncoding(std::string_view text, const std::string& what);

} // namespace CORVANE_KELTO
