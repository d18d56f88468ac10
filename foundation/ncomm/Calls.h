// What a caller hands to a service, and what it gets back.
#pragma once

#include "foundation/data/IQZMap.h"
#include "foundation/data/IQZString.h"

namespace qzfoundation::ncomm {

class INCRequest : public IQZType {
public:
    virtual data::IQZString* GetCall() const = 0;
    /// For the caller to fill.
    virtual data::IQZMutableMap* GetParams() const = 0;
    /// In seconds, for each transfer. 0, which it starts with, is no limit.
    virtual INCRequest* SetTimeout(double seconds) = 0;
    virtual double GetTimeout() const = 0;
};

class INCResult : public IQZType {
public:
    virtual data::IQZString* GetCall() const = 0;
    virtual data::IQZMap* GetResults() const = 0;
};

class INCListener : public IQZBase {
public:
    /// The task's name may be null, and is valid during the call.
    virtual void OnProgress(INCRequest* request, data::IQZString* taskName, double progress) = 0;
};

class NCRequest final : public INCRequest, public Creatable<NCRequest> {
public:
    static Ref<INCRequest> New(data::IQZString* call) { return Adopt(new NCRequest(call)); }

    void Describe(data::IQZStringAppender& text) const override;
    data::IQZString* GetCall() const override { return m_call.get(); }
    data::IQZMutableMap* GetParams() const override { return m_params.get(); }
    INCRequest* SetTimeout(double seconds) override;
    double GetTimeout() const override { return m_timeout; }

private:
    explicit NCRequest(data::IQZString* call);

    const Ref<data::IQZString> m_call;
    const Ref<data::IQZMutableMap> m_params;
    double m_timeout = 0;
};

class NCResult final : public INCResult, public Creatable<NCResult> {
public:
    static Ref<INCResult> New(data::IQZString* call, data::IQZMap* results)
    {
        return Adopt(new NCResult(call, results));
    }

    void Describe(data::IQZStringAppender& text) const override;
    data::IQZString* GetCall() const override { return m_call.get(); }
    data::IQZMap* GetResults() const override { return m_results.get(); }

private:
    NCResult(data::IQZString* call, data::IQZMap* results);

    const Ref<data::IQZString> m_call;
    const Ref<data::IQZMap> m_results;
};

} // namespace qzfoundation::ncomm
