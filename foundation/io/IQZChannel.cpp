#include "foundation/io/IQZChannel.h"

#include "foundation/io/IOErrors.h"

namespace qzfoundation::io {

void ReadFully(IQZChannel* channel, void* buffer, int32_t count)
{
    base::CheckLength(buffer, count);
    for (int32_t done = 0; done < count;) {
        const int32_t got = base::NotNull(channel)->Read(static_cast<char*>(buffer) + done, count - done);
        if (got == 0)
            ThrowEndOfFile("<End Of File>");
        done += got;
    }
}

} // namespace qzfoundation::io
