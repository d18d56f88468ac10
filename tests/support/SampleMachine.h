// The machine of samples/machine, on which the demo runs too.
#pragma once

#include "support/ChildProcess.h"
#include "support/TestMachine.h"

#include <memory>

namespace kelto_test {

/// A host that the built-in product configuration knows.
struct SampleHost {
    int id;
    std::string specifier;
    std::string productName;
    std::string displayName;
    /// Relative to the machine.
    std::string program;
    std::string version;
    /// The last one is the current one.
    std::string locales = "en_US";
};

// Installed on the sample machine.
inline const SampleHost kBrontel{
    103,      "brontel-2020-32", "Brontel", "Brontel 2020", "Program Files (x86)/Corvane/Brontel 2020/Brontel.exe",
    "20.1.0", "de_DE,en_US"};
inline const SampleHost kStrobix{
    201, "strobix-2020-64", "Strobix", "Strobix 2020", "Program Files/Corvane/Strobix 2020/Strobix.exe", "12.0.2"};
inline const SampleHost kFolvane{
    301, "folvane-2020-64", "Folvane", "Folvane 2020", "Program Files/Corvane/Folvane 2020/Folvane.exe", "8.2.0"};
inline const SampleHost kTextorn{
    401, "textorn-2020-64", "Textorn", "Textorn 2020", "Program Files/Corvane/Textorn 2020/Textorn.exe", "5.0.1"};

// For addHost().
inline const SampleHost kBrontel2019{
    101,     "brontel-2019-32", "Brontel", "Brontel 2019", "Program Files (x86)/Corvane/Brontel 2019/Brontel.exe",
    "19.2.1"};
inline const SampleHost kBrontel64{
    104,     "brontel-2020-64", "Brontel64", "Brontel 2020 (64-bit)", "Program Files/Corvane/Brontel 2020/Brontel.exe",
    "20.1.0"};

/// Puts the sample hosts on a machine, and plays their installer.
class SampleHosts {
public:
    explicit SampleHosts(const TestMachine& machine);

    /// Installs the host, or installs it anew. A Brontel gets the sample configuration files. Like every change of the
    /// installer database, this moves its time on, so that the library notices however little time has passed.
    void addHost(const SampleHost& host) const;
    /// The host's files stay.
    void removeHost(const SampleHost& host) const;
    /// The host runs for as long as the result lives.
    std::unique_ptr<ChildProcess> run(const SampleHost& host) const;

    std::string installerDatabase() const;
    /// Below "$installfolder".
    std::string hostPath(const SampleHost& host, const std::string& relative = {}) const;
    /// Below the configuration folder that the logged-on user has for a locale: "$brontel/configuration" or "$strobix".
    std::string hostConfig(const SampleHost& host, const std::string& locale, const std::string& relative = {}) const;

private:
    void replaceEntry(const std::string& specifier, const std::string& line) const;

    const TestMachine& m_machine;
};

class SampleMachine : public TestMachine, public SampleHosts {
public:
    SampleMachine() : SampleHosts(static_cast<const TestMachine&>(*this)) {}
};

} // namespace kelto_test
