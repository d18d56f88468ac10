#pragma once

#include "Util/TempPath.h"

#include <kelto/types.h>

#include <string>

namespace CORVANE_KELTO {

class CExtensionUnpackager {
public:
    /// Unpacks a package into a fresh temporary folder, which `folder` owns from then on. After each file `progress`,
    /// which may be null, hears a percentage between `base` and `base + range`. A failure is kUnpackFailed and leaves
    /// no folder.
    static int decompressQbkFile(const std::string& packagePath, KeltoProgressFn progress, int base, int range,
                                 void* context, int phase, CTempPath& folder);

private:
    /// True when every entry was extracted.
    static bool unpackage(const std::string& packagePath, KeltoProgressFn progress, int base, int range, void* context,
                          int phase, CTempPath& folder);
};

} // namespace CORVANE_KELTO
