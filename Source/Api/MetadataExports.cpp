// All that describes an extension in one piece: as JSON, or as a fixed record.
#include "Api/Answers.h"
#include "Api/CatalogueEntry.h"
#include "Api/Frame.h"
#include "Util/Context.h"
#include "Util/Utility.h"

#include <Poco/NumberFormatter.h>

using namespace CORVANE_KELTO;

namespace {

std::string jsonText(std::string text)
{
    CUtility::quoteString(text);
    std::string json;
    for (const char c : text) {
        if (c == '\n')
            json += "\\n";
        else if (c == '\r')
            json += "\\r";
        else if (c == '\t')
            json += "\\t";
        else if (static_cast<unsigned char>(c) < ' ')
            json += "\\u" + Poco::NumberFormatter::formatHex(c, 4);
        else
            json += c;
    }
    return json;
}

std::string jsonText(const std::string& localized, const std::string& fallback)
{
    return jsonText(localized.empty() ? fallback : localized);
}

std::string jsonArray(const std::vector<int>& handles)
{
    std::string elements;
    for (const int handle : handles)
        elements += (elements.empty() ? "" : ",") + std::to_string(handle);
    return '[' + elements + ']';
}

std::string jsonObject(std::initializer_list<std::pair<const char*, std::string>> members)
{
    std::string json;
    for (const auto& [key, value] : members)
        json += (json.empty() ? "" : ",") + jsonText(key) + ':' + value;
    return '{' + json + '}';
}

const char* signatureWord(int signatureType)
{
    switch (signatureType) {
    case KELTO_SIGNATURE_MAKER:
        return "corvane_signed";
    case KELTO_SIGNATURE_TRUSTED:
        return "3rd_party_signed_trusted";
    case KELTO_SIGNATURE_UNTRUSTED:
        return "3rd_party_signed_untrusted";
    case KELTO_SIGNATURE_UNDETERMINED:
        // Signed, and its trust is not known: "not_signed" would say what the record does not.
        return "signed_trust_undetermined";
    default:
        return "not_signed";
    }
}

int describeAsJson(int handle, const SExtBasicInfo& info, std::string& json)
{
    SExtL10nInfo texts;
    if (catalogue().getExtL10nInfoByLocale(handle, context().locale, texts) != kOk)
        texts = {};
    std::vector<int> required;
    std::vector<int> dependent;
    KELTO_PASS(catalogue().getRequiredExtensions(handle, required));
    KELTO_PASS(catalogue().getDependentExtensions(handle, dependent));

    json = jsonObject({
        {"name", jsonText(info.ExtName)},
        {"displayName", jsonText(texts.NameResStr, info.ExtName)},
        {"version", jsonText(info.ExtVersion)},
        {"author", jsonText(texts.AuthorResStr, info.AuthorName)},
        {"status", jsonText(info.Enabled ? "enabled" : "disabled")},
        {"descriptionContent", jsonText(texts.DescResStr, info.DescText)},
        {"descriptionFilePath", jsonText(texts.DescSourceResStr, info.DescSource)},
        {"descriptionUrl", jsonText(texts.DescHrefResStr, info.DescHref)},
        {"uiAccess", jsonText(texts.UIAccessResStr, info.UIAccess)},
        {"requiredExtensionList", jsonArray(required)},
        {"dependentExtensionList", jsonArray(dependent)},
        {"signatureStatus", jsonText(signatureWord(info.SignatureType))},
        {"signatureCommonName", jsonText(info.Publisher)},
        {"updateUrl", jsonText(info.UpdateURL)},
    });
    return kOk;
}

} // namespace

int32_t KeltoGetExtensionMetadata(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return lockedCall(__func__, [&] {
        const STextAnswer answer{size, buffer, length};
        if (!answer.isWanted())
            return kNullArgument;
        const SCatalogueEntry entry(handle);
        if (entry.strictStatus() < 0)
            return answer.fail(entry.strictStatus());
        std::string json;
        KELTO_PASS(describeAsJson(handle, entry.info, json));
        return answer.give(json);
    });
}

int32_t KeltoGetExtensionMetadataStruct(int32_t handle, KeltoExtensionMetadata* metadata)
{
    return lockedCall(__func__, {metadata}, [&] {
        return CExtensionManager::KeltoGetExtensionMetadata(handle, *metadata, EOwner::CurrentUser);
    });
}

int32_t KeltoGetCountOfExtensions(int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        std::vector<int> handles;
        KELTO_PASS(catalogue().getAllextensionIds(handles));
        *count = static_cast<int32_t>(handles.size());
        return kOk;
    });
}

int32_t KeltoGetExtensions(uint32_t capacity, KeltoExtensionMetadata* extensions)
{
    return lockedCall(__func__, {extensions}, [&] {
        std::vector<int> handles;
        KELTO_PASS(catalogue().getAllextensionIds(handles));
        if (handles.size() > capacity)
            return kBufferTooSmall;
        for (size_t i = 0; i < handles.size(); ++i)
            KELTO_PASS(CExtensionManager::KeltoGetExtensionMetadata(handles[i], extensions[i], EOwner::AnyUser));
        return kOk;
    });
}
