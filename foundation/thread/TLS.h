// What each thread keeps for itself.
#pragma once

#include "foundation/IQZType.h"

namespace qzfoundation::thread::TLS {

class Base : public IQZBase {
public:
    /// Destroys the whole object that this is a part of, and takes it out of its holder.
    virtual void Destroy() = 0;
};

struct Holder {
    Base* currentPool = nullptr;
};

/// The calling thread's, made on first use. What it holds is destroyed when the thread ends or unloads the library.
Holder& GetHolder();

} // namespace qzfoundation::thread::TLS
