// Each command runs on an initialised library, prints its result, and throws a Failure when it cannot be carried out.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

namespace keltoctl {

/// In ASCII alone. The catalogue knows a name as it is spelt, so this is only for telling the user.
inline std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return text;
}

/// A path given in UTF-8, as keltoctl holds every text.
inline std::filesystem::path native(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

struct Request {
    /// A package file or an extension's name.
    std::string subject;
    bool allUsers = false;
    bool assumeYes = false;
};

void listProducts(const Request& request);
void listExtensions(const Request& request);
void showExtension(const Request& request);
void install(const Request& request);
void remove(const Request& request);
void enable(const Request& request);
void disable(const Request& request);
void listUpdates(const Request& request);
void update(const Request& request);
void migrate(const Request& request);

} // namespace keltoctl
