#include "Util/TempPath.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"

namespace CORVANE_KELTO {

CTempPath::~CTempPath()
{
    // A held folder could not be removed.
    m_hold.reset();
    if (m_path.empty())
        return;
    const CMutedReturnData muted;
    // A scanner that still holds a new file has mostly let go of it by the second try.
    if (CFileOperation::deleteFile(m_path) < 0)
        CFileOperation::deleteFile(m_path);
}

} // namespace CORVANE_KELTO
