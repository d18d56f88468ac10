#include "Product/ProductTokenManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/String.h>

#include <deque>

namespace CORVANE_KELTO {
namespace {

constexpr char kInstallFolderToken[] = "$installfolder";
constexpr char kLocaleToken[] = "$locale";

enum class ELocale { Keep, Resolve };

/// Expands the values of one table. A token is a whole component of a path, so a "$" further inside one is just text.
class CExpander {
public:
    CExpander(const ProductData& table, const std::string& specifier, ELocale locale)
        : m_table(table), m_specifier(specifier), m_locale(locale)
    {}

    int expandTable(ProductData& expanded)
    {
        expanded = m_table;
        for (auto& [key, value] : expanded) {
            if (key == kInstallFolderToken)
                continue;
            if (key.starts_with('$') && value.find('$') != std::string::npos)
                KELTO_PASS(expand(value));
            // The ways to write a "$" that is not to be expanded here.
            if (m_locale == ELocale::Keep)
                CUtility::replaceAll(value, ":local", "$local");
            CUtility::replaceAll(value, "#*", "$");
        }
        return kOk;
    }

private:
    struct SComponent {
        std::string text;
        /// How many references led to it.
        size_t depth;
    };

    int expand(std::string& value)
    {
        pushFront(value, 0);
        value.clear();
        while (!m_pending.empty()) {
            SComponent component = std::move(m_pending.front());
            m_pending.pop_front();
            bool isFinal = true;
            if (component.text.starts_with('$'))
                KELTO_PASS(resolve(component, isFinal));
            if (isFinal)
                value += m_pending.empty() ? component.text : component.text + '\\';
        }
        return kOk;
    }

    /// Either puts the final text into `token`, or puts the token's components in line to be looked at.
    int resolve(SComponent& token, bool& isFinal)
    {
        const std::string name = takeName(token.text);
        if (name == kLocaleToken && m_locale == ELocale::Keep) {
            token.text = name;
            return kOk;
        }
        const auto own = m_table.find(name);
        if (own == m_table.end())
            return getSharedValue(name, token.text);
        // Like the shared values this is a real folder, whose names may well begin with a "$".
        if (name == kInstallFolderToken) {
            token.text = Poco::translate(own->second, "/", "\\");
            return kOk;
        }
        // A chain that is longer than the table has met one of its entries twice.
        if (token.depth >= m_table.size()) {
            KELTO_ERROR("the value of the token refers to itself: %s", name);
            context().setReturnData(kKeyToken, name);
            return kTokenNotExpanded;
        }
        pushFront(own->second, token.depth + 1);
        isFinal = false;
        return kOk;
    }

    /// "$brontel/configuration" is the one name that spans two components.
    std::string takeName(const std::string& text)
    {
        std::string name = Poco::toLower(text);
        if (name == "$brontel" && !m_pending.empty() && Poco::toLower(m_pending.front().text) == "configuration") {
            m_pending.pop_front();
            name += "/configuration";
        }
        return name;
    }

    int getSharedValue(const std::string& name, std::string& value) const
    {
        if (context().tokens.getTokenValue(name, value) < 0) {
            KELTO_ERROR("can't find the the value of the token: %s", name);
            return kTokenNotExpanded;
        }
        // Strobix keeps its user data on the local disk. An earlier "Roaming" belongs to the name of a user or a share.
        constexpr std::string_view kRoaming = "Roaming";
        if (name == "$userdatafolder" && m_specifier.starts_with("strobix")) {
            if (const size_t last = value.rfind(kRoaming); last != std::string::npos)
                value.replace(last, kRoaming.size(), "Local");
        }
        return kOk;
    }

    void pushFront(std::string_view path, size_t depth)
    {
        for (size_t last = path.find_last_of("\\/"); last != std::string_view::npos; last = path.find_last_of("\\/")) {
            m_pending.push_front({std::string(path.substr(last + 1)), depth});
            path = path.substr(0, last);
        }
        m_pending.push_front({std::string(path), depth});
    }

    const ProductData& m_table;
    const std::string& m_specifier;
    const ELocale m_locale;
    std::deque<SComponent> m_pending;
};

int lookUp(const ProductData& table, const std::string& name, std::string& value)
{
    const auto found = table.find(Poco::toLower(name));
    if (found == table.end()) {
        context().setReturnData(kKeyToken, name);
        return kTokenNotFound;
    }
    value = found->second;
    return kOk;
}

} // namespace

int CKeltoProductTokenManager::initFromOndriConfig(const ProductData& data, const std::string& installFolder,
                                                   const std::string& locale)
{
    m_configTokenMap = data;
    m_configTokenMap[kInstallFolderToken] = installFolder;
    return build(m_configTokenMap, locale);
}

int CKeltoProductTokenManager::initFromDB(int productId, const std::string& locale)
{
    ProductData data;
    KELTO_TRY(catalogue().readProductTokenFromDB(productId, data),
              "CKeltoProductTokenManager::initFromDB: readProductTokenFromDB() failed for product id %d, status is %d!",
              productId);
    return build(std::move(data), locale);
}

int CKeltoProductTokenManager::build(ProductData data, const std::string& locale)
{
    data[kLocaleToken] = locale;
    KELTO_PASS(CExpander(data, m_specifier, ELocale::Keep).expandTable(m_localeTokenMap));
    return CExpander(data, m_specifier, ELocale::Resolve).expandTable(m_tokenMap);
}

int CKeltoProductTokenManager::saveTokensToDB(int productId) const
{
    return catalogue().writeProductTokensToDB(productId, m_configTokenMap);
}

int CKeltoProductTokenManager::getTokenValue(const std::string& name, std::string& value) const
{
    return lookUp(m_tokenMap, name, value);
}

int CKeltoProductTokenManager::getTokenValue(const std::string& name, const std::string& locale,
                                             std::string& value) const
{
    KELTO_PASS(lookUp(m_localeTokenMap, name, value));
    CUtility::replaceAll(value, kLocaleToken, locale);
    return kOk;
}

KeltoProductBitType CKeltoProductTokenManager::getBit() const
{
    const std::string bit = valueOrEmpty("Bit");
    if (bit == "32")
        return kBit32;
    return bit == "64" ? kBit64 : kBitUnspecified;
}

std::vector<std::string> CKeltoProductTokenManager::pathTokenFolders() const
{
    std::vector<std::string> folders;
    for (const ProductData* table : {&m_tokenMap, &m_localeTokenMap}) {
        for (const auto& [key, value] : *table) {
            if (!key.starts_with('$'))
                continue;
            const size_t locale = value.find(kLocaleToken);
            const std::string folder = value.substr(0, locale == std::string::npos ? value.size() : locale);
            if (!folder.empty())
                folders.push_back(folder);
        }
    }
    return folders;
}

std::string CKeltoProductTokenManager::valueOrEmpty(const char* key) const
{
    std::string value;
    getTokenValue(key, value);
    return value;
}

} // namespace CORVANE_KELTO
