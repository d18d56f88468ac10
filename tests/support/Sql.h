#pragma once

#include <string>
#include <vector>

namespace kelto_test {

/// Runs a statement on a catalogue file as another program would, on a connection of its own. Each row is its columns
/// joined by "|".
std::vector<std::string> runSql(const std::string& file, const std::string& statement);

/// Every row of every table, each as "<table>: " and its columns joined by "|", read on one connection so that the
/// tables are seen as one transaction sees them.
std::vector<std::string> allRows(const std::string& file);

} // namespace kelto_test
