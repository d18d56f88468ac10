// The calls of the platform layer, with a failure thrown as the system error that names the call.
#pragma once

#include "foundation/data/IQZString.h"
#include "platform/Pipe.h"
#include "platform/Runtime.h"

namespace qzfoundation::system {

using platform::Handle;

/// Truncated. Beyond 2^31 milliseconds there is no limit.
uint32_t ToMilliseconds(double seconds);

void CloseHandle(Handle handle);

Handle CreateEvent(bool manualReset, bool signalled);
void SetEvent(Handle event);
void ResetEvent(Handle event);
/// False when the time ran out.
bool WaitForSingleObject(Handle event, uint32_t milliseconds);
/// The position of the first event that is signalled; nothing when the time ran out.
std::optional<size_t> WaitForMultipleObjects(std::span<const Handle> events, uint32_t milliseconds);

/// Opens a file that exists.
Handle CreateFile(const data::IQZString* path, platform::Access access);
/// Opens the client's end of a pipe, without waiting for one.
std::unique_ptr<platform::Pipe> OpenPipe(const data::IQZString* name, platform::Access access);
void GetNamedPipeInfo(const platform::Pipe& pipe, uint32_t& outputSize, uint32_t& inputSize);
/// platform::kNoHandle when the process does not have that stream.
Handle GetStdHandle(platform::StandardStream stream);
uint32_t ReadFile(Handle file, void* buffer, uint32_t count);
uint32_t WriteFile(Handle file, const void* bytes, uint32_t count);

platform::ThreadSlot TlsAlloc();
platform::ThreadValue* TlsGetValue(platform::ThreadSlot slot);
void TlsSetValue(platform::ThreadSlot slot, platform::ThreadValue* value);

void* VirtualAlloc(size_t size);
void VirtualFree(void* pages);

} // namespace qzfoundation::system
