#include "Util/Utility.h"

#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace CORVANE_KELTO {
namespace {

template <class T>
int order(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

bool cutTrialSuffix(std::string& version)
{
    constexpr std::string_view kSuffix = ".trial";
    const bool isTrial = version.size() > kSuffix.size() && version.ends_with(kSuffix);
    if (isTrial)
        version.resize(version.size() - kSuffix.size());
    return isTrial;
}

int compareComponent(const std::string& a, const std::string& b)
{
    const auto numberA = versionPartNumber(a);
    const auto numberB = versionPartNumber(b);
    return numberA && numberB ? order(*numberA, *numberB) : order(a, b);
}

/// How many letters have to be inserted, deleted or replaced to make one text of the other.
size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<int> versionPartNumber(const std::string& component)
{
    std::string text = Poco::trimLeft(component);
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.erase(0, 1);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
}

int compareVersion(const std::string& a, const std::string& b)
{
    std::string left = a;
    std::string right = b;
    if (const int byTrial = order(!cutTrialSuffix(left), !cutTrialSuffix(right)))
        return byTrial;

    const Poco::StringTokenizer partsA(left, ".", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const Poco::StringTokenizer partsB(right, ".", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    auto nextA = partsA.begin();
    auto nextB = partsB.begin();
    for (; nextA != partsA.end() && nextB != partsB.end(); ++nextA, ++nextB) {
        if (const int result = compareComponent(*nextA, *nextB))
            return result;
    }
    const auto counts = [](const std::string& component) { return component != "0"; };
    return order(std::any_of(nextA, partsA.end(), counts), std::any_of(nextB, partsB.end(), counts));
}

bool isStringInList(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool CUtility::containsString(const std::vector<std::string>& list, const std::string& text)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return Poco::icompare(item, text) == 0; });
}

bool CUtility::endsWith(const std::string& text, const std::string& suffix)
{
    return text.ends_with(suffix);
}

void CUtility::replaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (!search.empty() && text.find(search) != std::string::npos)
        Poco::replaceInPlace(text, search, replacement);
}

void CUtility::quoteString(std::string& text)
{
    replaceAll(text, "\\", "\\\\");
    replaceAll(text, "\"", "\\\"");
    text = '"' + text + '"';
}

std::string CUtility::closestName(std::string_view name, const std::vector<std::string_view>& known)
{
    constexpr size_t kFarthest = 2;
    std::string_view closest;
    size_t best = kFarthest + 1;
    // "dependencies" for "dependency", "files" for "file": a plural is meant as the element it names.
    std::string single(name);
    if (single.ends_with("ies"))
        single.replace(single.size() - 3, 3, "y");
    else if (single.ends_with('s'))
        single.pop_back();
    for (const std::string_view other : known) {
        if (const size_t distance = std::min(editDistance(name, other), editDistance(single, other));
            distance < best && other != name) {
            best = distance;
            closest = other;
        }
    }
    return std::string(closest);
}

} // namespace CORVANE_KELTO
