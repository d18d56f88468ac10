#include "foundation/ncomm/Calls.h"

#include "foundation/base/QZException.h"
#include "foundation/data/Map.h"

namespace qzfoundation::ncomm {

using base::NotNull;
using util::CloneOf;

NCRequest::NCRequest(data::IQZString* call) : m_call(CloneOf(NotNull(call))), m_params(data::MutableMap::New()) {}

void NCRequest::Describe(data::IQZStringAppender& text) const
{
    IQZType::Describe(text);
    impl::Format(text, " { call = %@, params = %@ }", GetCall(), GetParams());
}

INCRequest* NCRequest::SetTimeout(double seconds)
{
    m_timeout = seconds;
    return this;
}

NCResult::NCResult(data::IQZString* call, data::IQZMap* results)
    : m_call(CloneOf(NotNull(call))), m_results(CloneOf(NotNull(results)))
{}

void NCResult::Describe(data::IQZStringAppender& text) const
{
    IQZType::Describe(text);
    impl::Format(text, " { call = %@, results = %@ }", GetCall(), GetResults());
}

} // namespace qzfoundation::ncomm
