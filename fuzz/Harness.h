// A fuzzer is one source file that defines fuzzOne(), and this header, included once.
#pragma once

#include "Util/Log.h"
#include "support/TestMachine.h"

#include <cstdio>
#include <cstdlib>

void fuzzOne(const std::string& input);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOne(std::string(data, data + size));
    return 0;
}

namespace kelto_test {

/// One of the tests' fixtures, kept for the whole run, without the log that millions of inputs would fill.
template <class Fixture = ContextTest>
class FuzzFixture : public Fixture {
public:
    FuzzFixture() { CORVANE_KELTO::setLogLevel(0); }

    using Fixture::machine;

private:
    void TestBody() override {}
};

/// What has to hold for every input. The fuzzer keeps an input that breaks it as it does one that crashes.
inline void holds(bool condition, const char* promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

} // namespace kelto_test
