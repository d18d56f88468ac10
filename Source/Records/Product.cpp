#include "Records/Product.h"

#include <algorithm>

namespace CORVANE_KELTO {

void SProductInfo::setLocales(const std::vector<std::string>& locales)
{
    LocaleInfo.clear();
    const char* separator = "";
    for (const std::string& locale : locales) {
        LocaleInfo += separator + locale;
        separator = ",";
    }
}

void SHostProductEntry::setLocales(const std::string& list)
{
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        locale = list.substr(start, end - start);
        if (std::find(locales.begin(), locales.end(), locale) == locales.end())
            locales.push_back(locale);
        start = end + 1;
    }
}

} // namespace CORVANE_KELTO
