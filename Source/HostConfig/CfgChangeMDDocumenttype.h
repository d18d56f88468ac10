#pragma once

#include "HostConfig/CfgChangeMDBase.h"

namespace CORVANE_KELTO {

/// Adds whole elements, the fragments, to the end of one of Brontel's XML files. A fragment whose id the file has
/// already is merged into that element. Reverting finds the fragments by their ids, wherever they stand by then.
class CCfgChangeMDDocumenttype : public CCfgChangeMDBase {
public:
    using CCfgChangeMDBase::CCfgChangeMDBase;

    int parseAttributes(const XmlElement& element) override;
    std::vector<std::string> addedIds() const override;

protected:
    /// Where new elements go: into `parent`, before `next` or, when that is null, at its end.
    struct SPlace {
        Poco::XML::Node* parent = nullptr;
        Poco::XML::Node* next = nullptr;
    };

    int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const override;
    int removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const override;

    /// Merges a fragment into the host's element of its id; `found` learns which of the fragments' ids are the host's.
    void placeFragments(XmlElement& root, SPlace place, KeptEntries* found) const;
    /// The first element below `parent`, in document order, whose id (for a tool, whose name) is `key`. An element
    /// without one has the empty key.
    XmlElement* findElement(const std::string& key, const XmlElement& parent) const;
    /// Says which element the file lacks, and of `root`'s the id that differs in letter case alone, and returns the
    /// status for that. When a later change of the same file adds that element, it says so.
    /// `attribute` names what the change wrote `key` in, for the cause of an element named by its name.
    int failWithKey(const std::string& path, const std::string& key, const XmlElement* root = nullptr,
                    const std::string& attribute = {}) const;

    /// The "file" of the enclosing "toolbar-changes".
    std::string m_file;

private:
    /// The ids, at any depth of the fragments, that the host's file has before the change is placed.
    void keepHostIds(const XmlElement& root, KeptEntries* found) const;

    std::vector<XmlDocument> m_fragments;
};

} // namespace CORVANE_KELTO
