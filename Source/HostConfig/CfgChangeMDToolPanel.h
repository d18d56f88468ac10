#pragma once

#include "HostConfig/CfgChangeMDDocumenttype.h"

namespace CORVANE_KELTO {

/// Adds a tool to Strobix's tool panel. The file's root holds groups and each group its tools, all called "tool". A
/// group's own name is that of its head, the tool that the panel shows for it.
class CCfgChangeMDToolPanel final : public CCfgChangeMDDocumenttype {
public:
    using CCfgChangeMDDocumenttype::CCfgChangeMDDocumenttype;

    int parseAttributes(const XmlElement& element) override;

private:
    static constexpr int kLast = 100000;
    static constexpr int kHead = 0;

    int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const override;
    int removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const override;
    void addTool(XmlElement& group) const;
    void removeTool(XmlElement& tool, const XmlElement& root) const;

    std::string m_name;
    /// Which group, counted from 0.
    int m_position = kLast;
    /// Where in the group, counted from 1.
    int m_depth = kLast;
};

} // namespace CORVANE_KELTO
