#include "foundation/thread/TLS.h"

#include "foundation/system/SystemCalls.h"

#include <memory>

namespace qzfoundation::thread::TLS {
namespace {

class Slot {
public:
    Slot() : index(system::TlsAlloc()) {}
    ~Slot()
    {
        // The end of the process, or of the library, is no end of a thread to the system.
        platform::ThreadValue* own = nullptr;
        if (platform::readThreadSlot(index, own) == platform::kNoError && own)
            own->threadEnded();
        platform::freeThreadSlot(index);
    }

    const platform::ThreadSlot index;
};

/// Made before and destroyed after every other static object, since any of them may use a pool.
[[gnu::init_priority(101)]] const Slot g_slot;

struct ThreadState final : platform::ThreadValue {
    Holder holder;

    void threadEnded() noexcept override
    {
        // The objects that go now may autorelease others, which have to find the pool that drains.
        platform::writeThreadSlot(g_slot.index, this);
        while (holder.currentPool)
            holder.currentPool->Destroy();
        platform::writeThreadSlot(g_slot.index, nullptr);
        delete this;
    }
};

} // namespace

Holder& GetHolder()
{
    if (platform::ThreadValue* value = system::TlsGetValue(g_slot.index))
        return static_cast<ThreadState*>(value)->holder;
    auto state = std::make_unique<ThreadState>();
    system::TlsSetValue(g_slot.index, state.get());
    return state.release()->holder;
}

} // namespace qzfoundation::thread::TLS
