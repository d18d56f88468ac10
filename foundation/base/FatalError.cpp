#include "foundation/base/FatalError.h"

#include "foundation/util/Log.h"

namespace qzfoundation::base {

void FatalError(const char* function) noexcept
{
    util::LogFatal("Fatal error in %s", function);
    std::terminate();
}

void FatalError(const char* function, const char* text) noexcept
{
    util::LogFatal("Fatal error in %s\n - %s", function, text);
    std::terminate();
}

void FatalError(const char* function, const IQZException& exception) noexcept
{
    if (const util::BackTrace* trace = exception.GetBackTrace())
        util::LogFatal("Fatal error in %s\n%&: %@\nTrace: %@", function, typeid(exception), exception.GetMessage(),
                       trace);
    else
        util::LogFatal("Fatal error in %s\n%&: %@", function, typeid(exception), exception.GetMessage());
    std::terminate();
}

void FatalError(const char* function, const std::exception& exception) noexcept
{
    util::LogFatal("Fatal error in %s\n%& - %s", function, typeid(exception), exception.what());
    std::terminate();
}

} // namespace qzfoundation::base
