#include "Extension/CounterSign.h"

#include "Records/Status.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Path.h"

namespace CORVANE_KELTO {
namespace {

/// Nothing at the path is an answer, not a failure.
platform::EntryKind kindOf(const std::string& path)
{
    platform::EntryKind kind = platform::EntryKind::Missing;
    CFileOperation::inspect(path, kind);
    return kind;
}

} // namespace

int removeCounterSign(const std::string& folder)
{
    using File = CFileOperation;
    const std::string mimetype = platform::joinPath(folder, "mimetype");
    const std::string metaInf = platform::joinPath(folder, "META-INF");
    const std::string keptMimetype = mimetype + "_Bazlo";
    const std::string keptMetaInf = metaInf + "_Bazlo";
    using platform::EntryKind;
    if (folder.empty() || (kindOf(keptMimetype) == EntryKind::Missing && kindOf(keptMetaInf) == EntryKind::Missing))
        return kOk;
    // The package's own signature goes only once the store's copy of it is known to be whole.
    const std::string keptSignature = keptMetaInf + "\\signatures.xml";
    const std::string signature = metaInf + "\\signatures.xml";
    for (const std::string& part : {keptMimetype, keptSignature}) {
        if (File::isFile(part) != kOk) {
            KELTO_ERROR("CExtensionBase::removeCounterSign: \"%s\" is missing, the package is left as it is!", part);
            return kFileNotFound;
        }
    }

    if (kindOf(keptMimetype) == EntryKind::File && kindOf(mimetype) == EntryKind::File)
        KELTO_TRY(File::deleteFile(mimetype),
                  "CExtensionBase::removeCounterSign: deleteFile() failed for file \"%s\", status = %d!", mimetype);
    if (kindOf(keptMetaInf) == EntryKind::Folder && kindOf(metaInf) == EntryKind::Folder)
        KELTO_TRY(File::deleteFile(metaInf),
                  "CExtensionBase::removeCounterSign: deleteFile() failed for folder \"%s\", status = %d!", metaInf);

    KELTO_TRY(File::moveFile(keptMimetype, mimetype),
              "CExtensionBase::removeCounterSign: moveFile() failed to move \"%s\" to \"%s\", status = %d!",
              keptMimetype, mimetype);
    KELTO_TRY(File::makeDirectory(metaInf),
              "CExtensionBase::removeCounterSign: makeDirectory() failed for \"%s\", status = %d!", metaInf);
    KELTO_TRY(File::copyFile(keptSignature, signature),
              "CExtensionBase::removeCounterSign: moveFile() failed to copy \"%s\" to \"%s\", status = %d!",
              keptSignature, signature);
    KELTO_TRY(File::deleteFile(keptMetaInf),
              "CExtensionBase::removeCounterSign: deleteFile() failed for \"%s\", status = %d!", keptMetaInf);
    return kOk;
}

} // namespace CORVANE_KELTO
