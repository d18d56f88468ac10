// What a start may act on of a journal that an operation left. The journal is the user's own, but a broken or older
// program of the user's may have written it, so a record counts only where an operation of the user's could have
// touched: below a folder that an extension's destination can name through the shared tokens (a user's home, the
// machine's program and data folders, the system's folders, which hold the library's own folders too).
#pragma once

#include "Extension/Journal.h"

#include <string>

namespace CORVANE_KELTO {

/// Whether an operation of the user could have touched `path`: an absolute path without "." or ".." parts, below one
/// of those folders. Any thread may call it once the library has started.
bool couldHaveTouched(const std::string& path);

/// The journal with each record that names a path, or a place set aside, that couldHaveTouched() refuses left out in
/// its place, with a log line that names it.
CJournal::CLeft withinReach(const CJournal::CLeft& left);

} // namespace CORVANE_KELTO
