#pragma once

#include "HostConfig/CfgChangeMDDocumenttype.h"

namespace CORVANE_KELTO {

/// Places its fragments beside or inside an element of the host's, the anchor: menus, shortcuts, the insert bar and
/// the items of toolbars.
class CCfgChangeMDMenuInsert : public CCfgChangeMDDocumenttype {
public:
    using CCfgChangeMDDocumenttype::CCfgChangeMDDocumenttype;

    int parseAttributes(const XmlElement& element) override;

protected:
    int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const override;
    std::string getFileInFolder(const std::string& name) const override;

private:
    enum class EPosition { Before, After, Append, Prepend };

    void warnOfUnnamedItems(const XmlElement& parent) const;
    void parsePosition(const XmlElement& element, const char* attribute, EPosition position);
    /// Has no parent when the file offers no place.
    SPlace findPlace(const XmlElement& root) const;
    SPlace placeAt(XmlElement& anchor) const;
    /// Warns of an item put inside an item of the host's, where it was surely meant beside it.
    void warnOfItemInItem(const XmlElement& anchor) const;

    EPosition m_position = EPosition::Append;
    /// Empty when the change names no position.
    std::string m_anchorId;
    std::string m_anchorAttribute;
    /// The element, a "menuitem" or "menu", that the change adds as an item, if it adds one.
    std::string m_item;
    bool m_skipSeparator = false;
    /// The category or toolbar that an item is appended to when its anchor is missing.
    std::string m_containerId;
};

/// The same for the files of one server model: data sources, server behaviours and server formats.
class CCfgChangeMDDataSourceChange final : public CCfgChangeMDMenuInsert {
public:
    using CCfgChangeMDMenuInsert::CCfgChangeMDMenuInsert;

    int parseAttributes(const XmlElement& element) override;

private:
    std::string getFileInFolder(const std::string& name) const override;

    std::string m_serverModelFolder;
};

} // namespace CORVANE_KELTO
