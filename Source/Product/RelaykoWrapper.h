#pragma once

#include <string>

namespace CORVANE_KELTO {

/// Two questions about the hosts' own installation.
class CRelaykoWrapper {
public:
    /// Whether the hosts' installer database has another time than the one that the catalogue has for it. `time` is
    /// its present time, for the caller to record once it has listed the hosts.
    static bool isModified(std::string& time);
    /// Makes isModified() true until a time is recorded again.
    static void forgetModifiedTime();
    /// What to say of the lines of the hosts' installer database that name no host, for they hold no tab; empty when
    /// there are none, or no database.
    static std::string describeLinesWithoutTab();

    /// The answer of KeltoRelaykoCmd, or the name of what went wrong. Needs no process lock.
    static std::string getProductRunningState(const std::string& specifier);
    static int parseProductRunningState(const std::string& specifier, const std::string& text, std::string& state);
};

} // namespace CORVANE_KELTO
