#pragma once

#include "HostConfig/CfgChangeMDBase.h"

namespace CORVANE_KELTO {

/// Adds to Brontel's list of document extensions, whose lines read "HTM,HTML:HTML Documents". The file is rebuilt from
/// its entries, so any other text in it is dropped.
class CCfgChangeMDExtension final : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    struct SEntry {
        std::vector<std::string> extensions;
        std::string description;
    };

    int parseAttributes(const XmlElement& element) override;

private:
    int insertIntoFile(const std::string& path, IFileChanges& files) const override;
    int removeFromFile(const std::string& path, IFileChanges& files) const override;

    SEntry m_entry;
};

} // namespace CORVANE_KELTO
