// The format of the catalogue file. Other programs read it, so nothing is added, renamed or reordered.
#pragma once

#include <span>

namespace CORVANE_KELTO {

/// All that makes a new catalogue, in order.
extern const std::span<const char* const> kSchemaStatements;

// The tables that an older catalogue may lack.
extern const char kCreateProductInfoV2[];
extern const char kCreateNonQbkFileType[];
extern const char kCreateSyncInfo[];
extern const char kCreateFailedExtensions[];

} // namespace CORVANE_KELTO
