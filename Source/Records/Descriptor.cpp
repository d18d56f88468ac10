#include "Records/Descriptor.h"

namespace CORVANE_KELTO {
namespace {

/// The names are taken as they stand, empty ones too. Only a comma at the very start ends no name.
void addNames(const std::string& list, std::set<std::string>& names)
{
    size_t start = list.starts_with(',') ? 1 : 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        names.insert(list.substr(start, comma - start));
    names.insert(list.substr(start));
}

} // namespace

void SExtFileInfo::setProducts(const std::string& list)
{
    addNames(list, Products);
}

void SExtFileGroup::setProducts(const std::string& list)
{
    addNames(list, Products);
}

void SExtFileGroup::applyDefaults(SExtFileInfo file)
{
    if (file.FileType == kFileTypeNotSet)
        file.FileType = DefaultFileType;
    if (file.Products.empty())
        file.Products = Products;
    if (file.Locale.empty())
        file.Locale = Locale;
    Files.push_back(std::move(file));
}

} // namespace CORVANE_KELTO
