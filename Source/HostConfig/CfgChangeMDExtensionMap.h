#pragma once

#include "HostConfig/CfgChangeMDBase.h"

namespace CORVANE_KELTO {

/// Sets an extension's transfer type in Brontel's FTP map, whose lines read "HTM<tab>ASCII". The file is rebuilt from
/// its pairs of words, so any other text in it is dropped.
class CCfgChangeMDExtensionMap final : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    int parseAttributes(const XmlElement& element) override;

private:
    int insertIntoFile(const std::string& path, IFileChanges& files) const override;
    int removeFromFile(const std::string& path, IFileChanges& files) const override;
    /// Drops the extension's entries and, when `isListed`, puts the change's own at its sorted place.
    int rewriteFile(const std::string& path, bool isListed, IFileChanges& files) const;

    std::string m_extension;
    std::string m_transferType;
};

} // namespace CORVANE_KELTO
