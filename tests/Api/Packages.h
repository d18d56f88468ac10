// Small packages for the tests of this folder.
#pragma once

#include "support/library/LibraryTest.h"

namespace kelto_test {

/// Places "<name>.txt" in the user's folder "Tools". `body` and `attributes` go into its descriptor.
inline PackageBuilder tool(const std::string& name, const std::string& body = {}, const std::string& attributes = {},
                           const std::string& version = "1.0")
{
    // The file is named after the extension and holds name and version, such as "Tool 2.0", so
    // that a test can read from the placed file which version is installed.
    const std::string file = name + ".txt";
    return PackageBuilder()
        .descriptor(descriptorXml(name, version, fileXml(file, "$userdatafolder/Tools") + body, attributes))
        .file(file, name + ' ' + version);
}

inline std::string requiring(const Texts& names)
{
    // The names go into the XML unescaped, here and in forHosts, so they must not hold quotes, "<"
    // or "&".
    std::string xml = "<dependency>";
    for (const std::string& name : names)
        xml += "<extension name=\"" + name + "\"/>";
    return xml + "</dependency>";
}

inline std::string forHosts(const Texts& productNames)
{
    std::string xml = "<products>";
    // Asks for version 1 or later of each host, which the hosts of the test machine satisfy.
    for (const std::string& name : productNames)
        xml += "<product name=\"" + name + "\" version=\"1\" required=\"true\"/>";
    return xml + "</products>";
}

inline std::string licensed(const std::string& text)
{
    // CDATA lets the text hold "<" and "&" as they are, but it must not contain "]]>".
    return "<license-agreement><![CDATA[" + text + "]]></license-agreement>";
}

/// Has every text. In German each is translated; in French only the name.
inline PackageBuilder translatedTool()
{
    // Writes one language file. Its ids have to equal the resid values in the descriptor below:
    // the key "href", for example, is found through href_resid="href".
    const auto resources = [](const std::map<std::string, std::string>& texts) {
        std::string xml = "<asf><set>";
        for (const auto& [id, text] : texts)
            xml += "<str name=\"" + id + "\"><val>" + text + "</val></str>";
        return xml + "</set></asf>";
    };
    // The texts written here are the fallback. A resid with no entry in the language file leaves
    // the descriptor's text in use, as in French for everything but the name.
    return tool("Ruler",
                R"(<author name="Ann" author_resid="author"/>
                   <description href="https://example.invalid/en" source="about.txt" resid="text" href_resid="href"
                                source_resid="source"><![CDATA[Measures]]></description>
                   <ui-access resid="ui"><![CDATA[View menu]]></ui-access>
                   <license-agreement resid="eula"><![CDATA[Use freely]]></license-agreement>)",
                R"(id="com.example.ruler" ismultilingual="true" name_resid="name")", "2.5")
        .files({{"about.txt", "en"}, {"info.txt", "de"}})
        .file("extension.lbd_Resources/de_DE.xml", resources({{"name", "Lineal"},
                                                              {"author", "Änne"},
                                                              {"text", "Misst Längen"},
                                                              {"href", "https://example.invalid/de"},
                                                              {"source", "info.txt"},
                                                              {"ui", "Menü Ansicht"},
                                                              {"eula", "Frei nutzbar"}}))
        .file("extension.lbd_Resources/fr_FR.xml", resources({{"name", "Règle"}}));
}

} // namespace kelto_test
