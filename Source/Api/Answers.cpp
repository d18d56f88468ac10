#include "Api/Answers.h"

namespace CORVANE_KELTO {

int STextAnswer::give(const std::string& text) const
{
    if (buffer)
        KELTO_PASS(giveText(text, size, buffer));
    if (length)
        *length = static_cast<uint32_t>(text.size() + 1);
    return kOk;
}

int STextAnswer::fail(int status) const
{
    if (length)
        *length = 0;
    return status;
}

int giveText(const std::string& text, uint32_t size, char* buffer)
{
    if (text.size() >= size)
        return kBufferTooSmall;
    copyStringToBuffer(buffer, size, text);
    return kOk;
}

} // namespace CORVANE_KELTO
