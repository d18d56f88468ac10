/*
 * Gives the editors a product whose answers a test controls. The constructor puts the name and the
 * locales into the base class and fills a map of tokens, which getTokenValue reads at each call,
 * so a test can change or erase a token between two calls. The operations on extensions fail or
 * return null.
 */
#pragma once

#include "Product/ProductBase.h"
#include "Records/Status.h"

#include <map>

namespace kelto_test {

using namespace CORVANE_KELTO;

/// As much of a host as the editors ask for: a name, locales and tokens. It needs no catalogue.
class PlainHost final : private IExtensionSource, public CProductBase {
public:
    /// Keeps its own files below `appFolder`, and the user's below `userFolder`\<locale>\Configuration.
    PlainHost(const std::string& name, const std::vector<std::string>& locales, const std::string& appFolder,
              const std::string& userFolder)
        : CProductBase(static_cast<IExtensionSource&>(*this))
    {
        m_prodName = name;
        m_locales = locales;
        tokens["$brontel"] = tokens["$InstallFolder"] = appFolder;
        // The last locale is the one whose folder the token names: {"de_DE", "en_US"} leads to
        // en_US\Configuration. `locales` must therefore not be empty.
        tokens["$brontel/configuration"] = tokens["$strobix"] = userFolder + '\\' + locales.back() + "\\Configuration";
    }

    int getTokenValue(const std::string& name, std::string& value) const override
    {
        // An unknown name leaves `value` as it was, so a caller has to look at the status first.
        if (!tokens.contains(name))
            return kTokenNotFound;
        value = tokens.at(name);
        return kOk;
    }

    // Public so that a test can take a token away and see how the editors cope.
    std::map<std::string, std::string> tokens;

private:
    int saveToDB() override { return kFailed; }
    int disableExtension(int, const KeltoStateCallbacks*) override { return kFailed; }
    int uninstallExtension(int, const KeltoStateCallbacks*, const SUserHomeInfo*) override { return kFailed; }
    bool isInBlackList(const std::string&) const override { return false; }
    bool isProductMatched(const SExtProductInfo&) const override { return false; }
    bool isRunning() const override { return false; }
    std::unique_ptr<IExtension> openInstalled(int) override { return nullptr; }
    int openDescriptor(const std::string&, std::unique_ptr<IExtension>&) override { return kFailed; }
    int readDescriptor(const std::string&, SLbdInfo&) override { return kFailed; }
};

} // namespace kelto_test
