// What counts of a manifest, and the descriptor that says the same.
#pragma once

#include <string>
#include <vector>

namespace CORVANE_KELTO {

struct SVersionRange {
    std::string lowest;
    std::string highest;
    bool isLowestOpen = false;
    bool isHighestOpen = false;
};

/// A host product or a required extension.
struct SVersionedName {
    std::string name;
    SVersionRange versions;
};

struct SLinkedText {
    std::string text;
    std::string href;
};

struct SManifest {
    std::string bundleId;
    std::string bundleVersion;
    std::string author;
    SLinkedText description;
    SLinkedText license;
    std::vector<SVersionedName> dependencies;
    /// The installed products among the hosts that the manifest names.
    std::vector<SVersionedName> products;
};

/// No text of the manifest can add to the descriptor's structure. Throws a Poco::Exception.
std::string descriptorFor(const SManifest& manifest);

} // namespace CORVANE_KELTO
