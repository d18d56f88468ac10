#pragma once

#include <string>
#include <string_view>

namespace qbksign {

/// In whatever letter case.
constexpr char kSignatureFile[] = "META-INF/signatures.xml";

/// Empty when the files below `folder`, but for the signature file, are exactly those of `list`: spelt alike, letter
/// case included, and with the content that it states. Otherwise it names the first difference. `list` has a line for
/// each as sha256sum prints it. Throws a Poco::Exception for a file that cannot be read, and a Poco::DataException that
/// says why for a list of another form.
std::string compareWithFileList(const std::string& folder, std::string_view list);

} // namespace qbksign
