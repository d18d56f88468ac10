#pragma once

#include <string>

namespace CORVANE_KELTO {

/// An HTML extension's folder is replaced as a whole. That is allowed where an install has put an HTML extension there,
/// and where it loses nothing because `newContent` has all that is there (as after an install that was killed).
/// Otherwise kFileExists.
int checkHtmlFolderIsReplaceable(const std::string& path, const std::string& newContent, bool wasPlacedByAnInstall);

/// The same for a recorded folder of a disabled extension. Only another extension can have placed what is there now.
int checkHtmlFolderIsRestorable(const std::string& path, int fileId, const std::string& newContent);

} // namespace CORVANE_KELTO
