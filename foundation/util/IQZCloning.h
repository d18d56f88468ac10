#pragma once

#include "foundation/IQZType.h"

namespace qzfoundation::util {

class IQZCloning : public IQZType {
public:
    /// An owned reference to an immutable object that is equal to this one. An immutable object gives itself.
    virtual IQZCloning* Clone() { return Retain(this); }
};

/// Null for null.
template <class T>
auto CloneOf(T* object)
{
    return Adopt(object ? object->Clone() : nullptr);
}

} // namespace qzfoundation::util
