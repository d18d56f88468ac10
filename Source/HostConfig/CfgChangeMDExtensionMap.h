#pragma once

#include "HostConfig/CfgChangeMDBase.h"
#include "HostConfig/TextLines.h"

namespace CORVANE_KELTO {

/// Sets an extension's transfer type in Brontel's FTP map, whose lines read "HTM<tab>ASCII": a line whose first two
/// words stand apart by blanks alone is an entry. Only the lines of the change's extension are rewritten.
class CCfgChangeMDExtensionMap final : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    int parseAttributes(const XmlElement& element) override;

private:
    int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const override;
    int removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const override;
    bool isOfExtension(const STextLine& line) const;
    /// Before the first entry whose extension sorts at or after the change's.
    size_t sortedPlace(const TextLines& lines) const;

    std::string m_extension;
    std::string m_transferType;
};

} // namespace CORVANE_KELTO
