// What depends on the compiler and the processor, and not on the system.
#include "platform/Runtime.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace platform {

std::string typeName(const std::type_info& type)
{
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr),
                                                      std::free);
    return name ? name.get() : type.name();
}

void pauseProcessor()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

} // namespace platform
