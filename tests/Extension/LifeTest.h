#pragma once

#include "support/Certificates.h"
#include "support/library/LibraryTest.h"

namespace kelto_test {

// Folders of the sample machine, as changes() names them.
inline const std::string kHost = "Program Files (x86)/Corvane/Brontel 2020/";
inline const std::string kData = "Users/ann/AppData/Roaming/";
inline const std::string kMachineStore = "ProgramData/Corvane/Addonry ZQ/KL Store/";
inline const std::string kUserStore = kData + "Corvane/Addonry ZQ/KL Store/";
inline const std::string kSharedHtml = "Program Files (x86)/Common Files/Corvane/Dovra/extensions/";

inline const std::string kForBrontel = R"(<products><product name="Brontel"/></products>)";

/// A package for Brontel with that in its descriptor.
PackageBuilder forBrontel(const std::string& name, const std::string& version, const std::string& body,
                          const std::string& attributes = {});
/// A package that places "<name>.txt" in the user's data and requires the others.
PackageBuilder requiring(const std::string& name, const Texts& required = {});
Tree operator+(Tree a, const Tree& b);

/// A started library, and ways of seeing all that an operation did to the machine.
class LifeTest : public LibraryTest {
protected:
    void SetUp() override;

    /// Every file and empty folder but the log, the catalogue and the test's own.
    Tree disk() const;
    /// What differs from the disk as the test found it. What is gone reads "<gone>". The copies of packages in a store
    /// folder show as "*.qbk", with their number for a content.
    Tree changes() const { return changes(disk()); }
    /// The same for the disk as `now` has it.
    Tree changes(const Tree& now) const;
    /// From now on changes() compares with the disk as it is.
    void acceptChanges() { m_start = disk(); }

    Texts sql(const std::string& statement) const;
    /// Every row of the catalogue.
    Texts rows() const;
    /// Expects the install to fail with `status` and to leave disk and catalogue as they were.
    void expectRefused(const PackageBuilder& package, int status);
    /// The handles that the last call reported, in order.
    std::vector<int> handled() const;

    /// Signed by somebody whom nobody trusts.
    PackageBuilder htmlPackage(const std::string& bundleId, const std::string& version, const Tree& files) const;

private:
    Tree m_start;
    Certificate m_stranger = CertificateAuthority().issueForSigner("Stranger");
};

} // namespace kelto_test
