#pragma once

#include "foundation/base/QZException.h"

namespace qzfoundation::ncomm {

/// The server answered with an error. The message is its description.
class NCException : public base::QZException {
public:
    NCException(data::IQZString* reason, data::IQZString* description)
        : QZException(description), m_reason(util::CloneOf(reason))
    {}

    /// May be null.
    virtual data::IQZString* GetReason() const { return m_reason.get(); }

private:
    Ref<data::IQZString> m_reason;
};

} // namespace qzfoundation::ncomm
