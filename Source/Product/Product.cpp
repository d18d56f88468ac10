#include "Product/Product.h"

#include "Product/RelaykoWrapper.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// A release's KeltoSuiteID is its place here, counted from 1.
constexpr std::string_view kSuites[] = {"2014", "2014.A", "2015", "2016", "2017", "2018", "2019", "2020"};

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return Poco::icompare(a, b) == 0;
}

/// A name stands for its 32-bit edition too. Only Brontel's covers the 64-bit edition as well.
bool namesProduct(const std::string& required, const std::string& productName)
{
    return equalsIgnoringCase(required, productName) || equalsIgnoringCase(required + "32", productName) ||
           (equalsIgnoringCase(required, "Brontel") && equalsIgnoringCase(required + "64", productName));
}

} // namespace

int CProduct::getTokenValue(const std::string& name, std::string& value) const
{
    if (m_tokenMgr.getTokenValue(name, value) == kOk)
        return kOk;
    KELTO_TRACE("CProduct::getTokenValue: token %s is not a product( %s ) token, get shared token...", name,
                m_rqxEntryName);
    return context().tokens.getTokenValue(name, value);
}

int CProduct::getTokenValueByLocale(const std::string& name, const std::string& locale, std::string& value) const
{
    if (m_tokenMgr.getTokenValue(name, locale, value) == kOk)
        return kOk;
    KELTO_TRACE("CProduct::getTokenValueByLocale: token %s is not a product( %s ) token, get shared token...", name,
                m_rqxEntryName);
    return context().tokens.getTokenValue(name, value);
}

int CProduct::disableExtension(int extId, const KeltoStateCallbacks* callbacks)
{
    return runDisable("CProduct", extId, callbacks);
}

int CProduct::uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user)
{
    return runUninstall("CProduct", extId, callbacks, user);
}

bool CProduct::isInBlackList(const std::string& extName) const
{
    return isStringInList(m_blackList, extName);
}

bool CProduct::isProductMatched(const SExtProductInfo& requirement) const
{
    return isProductNameMatched(requirement) && isProductVersionMatched(requirement);
}

bool CProduct::isProductNameMatched(const SExtProductInfo& requirement) const
{
    const bool isNamed = requirement.ProdName.empty() ? equalsIgnoringCase(requirement.FamilyName, m_familyName)
                                                      : namesProduct(requirement.ProdName, m_prodName);
    return isNamed && requirement.Platform != kPlatformMac &&
           (requirement.Bit == kBitUnspecified || requirement.Bit == m_bit);
}

bool CProduct::isProductVersionMatched(const SExtProductInfo& requirement) const
{
    return (requirement.MinVersion.empty() || compareVersion(m_prodVersion, requirement.MinVersion) >= 0) &&
           (requirement.MaxVersion.empty() || compareVersion(requirement.MaxVersion, m_prodVersion) >= 0);
}

bool CProduct::isRunning() const
{
    if (m_rqxEntryName.empty())
        return false;
    // A host that is too busy to answer runs all the same.
    const std::string state = CRelaykoWrapper::getProductRunningState(m_rqxEntryName);
    return state == "ECHO_RESPONSE" || state == "Timeout";
}

KeltoSuiteID CProduct::getSuiteID() const
{
    std::string suite;
    m_tokenMgr.getTokenValue("suite", suite);
    const auto* found = std::find(std::begin(kSuites), std::end(kSuites), suite);
    return found == std::end(kSuites) ? 0 : static_cast<KeltoSuiteID>(found - kSuites) + 1;
}

} // namespace CORVANE_KELTO
