#include "HostConfig/CfgChangeMDToolPanel.h"

#include "Util/Context.h"
#include "Util/Log.h"

#include <sstream>

namespace CORVANE_KELTO {
namespace {

constexpr char kTool[] = "tool";
constexpr char kName[] = "name";

/// Leaves `value` as it is unless the text begins with a number, and tells whether it does.
bool stringToInt(const std::string& text, int& value)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    int number = 0;
    if (!(stream >> number))
        return false;
    value = number;
    return true;
}

/// A word there counts as absent, and the tool would otherwise go last without a word.
void readPlace(const XmlElement& element, const char* attribute, const char* counted, int& value)
{
    const std::string& text = element.getAttribute(attribute);
    if (!stringToInt(text, value) && !text.empty())
        KELTO_ADVISE("The \"%s\" of \"%s\", \"%s\", is no number and counts as absent, so the tool goes last: give "
                     "a number, %s.",
                     attribute, element.nodeName(), text, counted);
}

/// Null when `parent` has no tool with that index.
XmlElement* toolAt(const XmlElement& parent, int index)
{
    const std::vector<XmlElement*> tools = childElements(parent, kTool);
    return index >= 0 && index < std::ssize(tools) ? tools[index] : nullptr;
}

} // namespace

int CCfgChangeMDToolPanel::parseAttributes(const XmlElement& element)
{
    m_name = element.getAttribute(kName);
    // A tool without a name is never found again, to be taken out. An extension installed so still goes.
    if (m_name.empty())
        KELTO_ADVISE("A \"%s\" has no \"name\", so the tool that it adds stays when the change is taken out: give "
                     "the tool a name of your own, as in name=\"Greet\".",
                     element.nodeName());
    readPlace(element, "position", "the group counted from 0", m_position);
    readPlace(element, "depth", "the place in the group counted from 1", m_depth);
    // A tool has no fragments.
    return CCfgChangeMDBase::parseAttributes(element);
}

int CCfgChangeMDToolPanel::insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const
{
    return editHostXmlFile(path, EXmlDialect::Standard, [&](XmlElement& root) {
        if (findElement(m_name, root)) {
            if (found)
                found->push_back({.host = m_name});
            return kOk;
        }
        const std::vector<XmlElement*> groups = childElements(root, kTool);
        if (groups.empty())
            return failWithKey(path, m_name);
        XmlElement* group = toolAt(root, m_position);
        addTool(group ? *group : *groups.back());
        return files.writeContentTofile(path, writeHostXml(root, EXmlDialect::Standard));
    });
}

void CCfgChangeMDToolPanel::addTool(XmlElement& group) const
{
    Poco::AutoPtr<XmlElement> tool = group.ownerDocument()->createElement(kTool);
    if (m_depth == kHead) {
        tool->setAttribute(kName, group.getAttribute(kName));
        group.setAttribute(kName, m_name);
    } else {
        tool->setAttribute(kName, m_name);
    }
    group.insertBefore(tool, toolAt(group, m_depth > 0 ? m_depth - 1 : m_depth));
}

int CCfgChangeMDToolPanel::removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const
{
    // The host had a tool of that name already, so the change added none.
    if (kept && !kept->empty())
        return kOk;
    return editHostXmlFile(path, EXmlDialect::Standard, [&](XmlElement& root) {
        // An empty name also finds an element that has none, which is never the package's.
        XmlElement* tool = findElement(m_name, root);
        if (!tool || !tool->hasAttribute(kName))
            return kOk;
        removeTool(*tool, root);
        // With the line ends of the insertion, so that the file is given back as the host had it.
        const std::string text = writeHostXml(root, EXmlDialect::Standard);
        return files.writeContentTofile(path, text) < 0 ? failWithPath(kReadOnly, path) : kOk;
    });
}

void CCfgChangeMDToolPanel::removeTool(XmlElement& tool, const XmlElement& root) const
{
    const bool isHead = m_depth == kHead && tool.parentNode() == &root;
    if (XmlElement* formerHead = isHead ? toolAt(tool, 0) : nullptr) {
        tool.setAttribute(kName, formerHead->getAttribute(kName));
        tool.removeChild(formerHead);
    } else {
        tool.parentNode()->removeChild(&tool);
    }
}

} // namespace CORVANE_KELTO
