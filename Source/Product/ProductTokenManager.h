#pragma once

#include "Records/Descriptor.h"

#include <map>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// A product's keys, in lower case, and their values. A key that begins with "$" is a path token.
using ProductData = std::map<std::string, std::string>;

/// One host's own path tokens and configuration keys. The table is built once, by either init function, which expands
/// every token; after that it is only read.
class CKeltoProductTokenManager {
public:
    explicit CKeltoProductTokenManager(std::string specifier) : m_specifier(std::move(specifier)) {}

    int initFromOndriConfig(const ProductData& data, const std::string& installFolder, const std::string& locale);
    int initFromDB(int productId, const std::string& locale);
    /// Stores the values as they were configured, since every user expands them differently.
    int saveTokensToDB(int productId) const;

    /// The name is matched without regard to letter case. An unknown one is left in the return data.
    int getTokenValue(const std::string& name, std::string& value) const;
    /// The same with `locale` in the place of the product's own.
    int getTokenValue(const std::string& name, const std::string& locale, std::string& value) const;

    /// Each is empty when its key is missing.
    std::string getProductName() const { return valueOrEmpty("ProductName"); }
    std::string getDisplayName() const { return valueOrEmpty("DisplayName"); }
    std::string getFamilyName() const { return valueOrEmpty("FamilyName"); }
    std::string getHostNameForHVLX() const { return valueOrEmpty("HostNameForHVLX"); }
    std::string getIconPath() const { return valueOrEmpty("$IconPath"); }
    std::string getMinKeltoVersion() const { return valueOrEmpty("MinKeltoVersion"); }
    KeltoProductBitType getBit() const;
    /// The folders that the path tokens name, for every locale: one whose value holds "$locale" is cut short before it.
    std::vector<std::string> pathTokenFolders() const;

private:
    int build(ProductData data, const std::string& locale);
    std::string valueOrEmpty(const char* key) const;

    std::string m_specifier;
    ProductData m_tokenMap;
    /// Expanded likewise, except that "$locale" still stands in the values.
    ProductData m_localeTokenMap;
    /// Not expanded. Empty when the table came from the catalogue.
    ProductData m_configTokenMap;
};

} // namespace CORVANE_KELTO
