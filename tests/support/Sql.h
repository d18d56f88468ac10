#pragma once

#include <string>
#include <vector>

namespace kelto_test {

/// Runs a statement on a catalogue file as another program would, on a connection of its own. Each row is its columns
/// joined by "|".
std::vector<std::string> runSql(const std::string& file, const std::string& statement);

} // namespace kelto_test
