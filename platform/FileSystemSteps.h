// The steps of FileSystem.h that are the same on every system. For the halves of this layer.
#pragma once

#include "platform/FileSystem.h"

namespace platform {

/// Puts a folder's entries into the order that FileSystem::list promises.
std::vector<FolderEntry> orderByName(std::vector<FolderEntry> entries);

/// What fileSystem() gives: notes what each call changed, for syncChanges(), and passes it to routedFileSystem().
FileSystem& trackedFileSystem();

/// The wrapper that a test set, or the system's own.
FileSystem& routedFileSystem();

/// Writes all of `from` and closes `to`.
void copyContent(ReadableFile& from, WritableFile& to);

} // namespace platform
