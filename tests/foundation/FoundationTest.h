#pragma once

#include "foundation/base/AutoReleasePool.h"
#include "foundation/base/QZException.h"
#include "foundation/data/Data.h"
#include "foundation/data/List.h"
#include "foundation/data/Map.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/io/IQZChannel.h"
#include "platform/Runtime.h"
#include "support/TestMachine.h"

#include <functional>

namespace kelto_test {

using namespace qzfoundation;
using namespace qzfoundation::data;
using impl::GetLiteral;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

class FoundationTest : public testing::Test {
    base::PoolScope m_pool;
};

inline std::string describe(const IQZType* object)
{
    return ToUTF8(impl::NewFormatted("%@", {object}).get());
}

inline std::u16string unitsOf(const IQZString* string)
{
    return {string->WString(), string->Length()};
}

inline IQZData* dataOf(const std::string& bytes)
{
    DataWrapper* wrapper = DataWrapper::Create(static_cast<int32_t>(bytes.size()), base::Malloc::Get());
    std::copy(bytes.begin(), bytes.end(), wrapper->Buffer());
    return wrapper;
}

inline IQZList* listOf(std::initializer_list<IQZType*> objects)
{
    return List::Create(static_cast<int32_t>(objects.size()), objects.begin());
}

/// "QZNullPtr: " and the like: the class without its namespace, and the message.
inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
        return "<no failure>";
    } catch (const base::IQZException& error) {
        const std::string name = platform::typeName(typeid(error));
        return name.substr(name.rfind(':') + 1) + ": " + describe(error.GetMessage());
    }
}

#define EXPECT_FAILURE(statement, expected) EXPECT_THAT(failureOf([&] { statement; }), expected)

/// Reads `input`, at most `piece` bytes at a time, and notes each transfer.
struct MemoryChannel final : io::IQZChannel {
    std::string input;
    size_t piece = std::string::npos;
    std::vector<int32_t> reads;
    std::vector<std::string> writes;
    bool isClosed = false;

    int32_t Read(void* buffer, int32_t count) override
    {
        reads.push_back(count);
        const size_t done = input.copy(static_cast<char*>(buffer), std::min<size_t>(count, piece));
        input.erase(0, done);
        return static_cast<int32_t>(done);
    }

    int32_t Write(const void* bytes, int32_t count) override
    {
        writes.emplace_back(static_cast<const char*>(bytes), count);
        return count;
    }

    void Close() override { isClosed = true; }
};

} // namespace kelto_test
