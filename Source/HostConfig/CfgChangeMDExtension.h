#pragma once

#include "HostConfig/CfgChangeMDBase.h"

namespace CORVANE_KELTO {

/// Adds to Brontel's list of document extensions, whose lines read "HTM,HTML:HTML Documents". Only the lines of the
/// change's description are rewritten, each with the text that stood before its entry.
class CCfgChangeMDExtension final : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    struct SEntry {
        std::vector<std::string> extensions;
        std::string description;
    };

    int parseAttributes(const XmlElement& element) override;

private:
    int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const override;
    int removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const override;

    SEntry m_entry;
};

} // namespace CORVANE_KELTO
