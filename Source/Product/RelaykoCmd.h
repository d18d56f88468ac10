// What the two clients of KeltoRelaykoCmd, the program that knows the installed hosts, have in common.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Poco::XML {
class Element;
}

namespace CORVANE_KELTO {

/// Gives what the program printed. kFileNotFound when it is not known where the library lies, kProductNotFound when the
/// program cannot be started or does not end in time.
int runRelaykoCmd(const std::vector<std::string>& arguments, std::string& output);

/// Copies the attributes that have a place in `wanted`, and logs the others.
void readRelaykoAttributes(const Poco::XML::Element& element,
                           std::initializer_list<std::pair<std::string_view, std::string*>> wanted);

} // namespace CORVANE_KELTO
