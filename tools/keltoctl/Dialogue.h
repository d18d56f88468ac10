#pragma once

#include <kelto/kelto.h>

#include <map>
#include <string>

namespace keltoctl {

/// Puts the library's questions to the user and shows its progress, both on the error stream, so that standard output
/// holds only results.
class Dialogue {
public:
    explicit Dialogue(bool assumeYes);
    Dialogue(const Dialogue&) = delete;
    Dialogue& operator=(const Dialogue&) = delete;
    ~Dialogue() { clearBar(); }

    const KeltoCallbacks* installCallbacks() const { return &m_installCallbacks; }
    const KeltoStateCallbacks* stateCallbacks() const { return &m_stateCallbacks; }

    bool confirm(const std::string& question);
    /// False when the user gives up.
    bool awaitClosing(const std::string& hosts);
    void showProgress(int percent);

private:
    bool ask(const std::string& question);
    void clearBar();

    const bool m_assumeYes;
    const KeltoCallbacks m_installCallbacks;
    const KeltoStateCallbacks m_stateCallbacks;
    /// The library tries a refused install again, and installs for user after user. The user answers once.
    std::map<std::string, bool> m_answers;
    bool m_gaveUpOnHosts = false;
    /// -1 while no bar is on the screen.
    int m_shownPercent = -1;
};

} // namespace keltoctl
