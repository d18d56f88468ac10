// What an extension's own package placed, as its install found it, kept where only the installing user can write:
// the folder "Installed" among that user's own application data, and for an install in the machine's places also
// in the library's folder among the common program files, where only administrators write. The catalogue that names an
// extension's files is open to every local user, so what an update, a disable, a removal or an enable takes from it
// counts only as far as this record agrees: a row that names another path is refused with a log line, and the operation
// goes on without it. The record also holds the digest of the package that was installed, so that a stored copy that
// another user put in its place, signed or not, is refused before an enable places anything of it.
//
// An extension that has no record (installed by an earlier version of the library, or by another user, such as an
// administrator's install for all users that the user then changes himself) takes what its stored copy places where
// that is a package of the same name that a trusted signer signed (its files' destinations through the hosts' tokens,
// and the folders made for them), and only the library's own folders besides. Without such a copy nothing that only
// its owner can write says what the package placed, so only the rows in the library's own folders and, for the
// caller's own operation, in his own home, where his own rights decide, are kept: any other (a host's program, another
// extension's file, another user's home) is refused with a log line, and the rest of the operation goes on.
#pragma once

#include "Records/Extension.h"
#include "Util/FileChanges.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace CORVANE_KELTO {

class CProduct;
class CVirtualProduct;

class CPackagePlaces {
public:
    /// The digest that identifies the unpacked package in `folder`: of its signature file when it has one, since the
    /// signature vouches for every other file, else of every file's name and content. Empty when it cannot be read.
    static std::string digestOf(const std::string& folder);

    /// Before the install's commit, as a step of its way back (`files`), so that a kill on either side of the commit
    /// leaves the record that goes with the catalogue: records what it placed, and with `keepsOlder` what the record
    /// of the version that it replaced names too, for an update that leaves the older files in place. Where the
    /// record cannot be written, the older version's goes as well (logged), so that none names other files than the
    /// catalogue; only where that fails too does the install fail.
    /// `otherHome` is the home of the user for whom an administrator's operation runs, who gets a copy of the record
    /// among his own data for what he then does himself. With `forTheMachine`, for an install in the machine's places
    /// (a host's folder, a plug-in for all users), which every user then sees, the record goes also where only
    /// administrators write, for what the other users do with it.
    static int record(IFileChanges& files, int extId, const std::string& name, const std::string& digest,
                      const std::string& storePath, const std::vector<SInstalledFileInfo>& placed, bool keepsOlder,
                      bool forTheMachine, const std::optional<std::string>& otherHome);
    /// Before the removal's commit, as a step of its way back (`files`), so that a kill on either side of the commit
    /// leaves the record that goes with the catalogue. A failure is only logged: a record of an extension that is gone
    /// is made for none that comes later.
    static void forget(IFileChanges& files, int extId, const std::optional<std::string>& otherHome);

    /// The record of the extension called `name`, which is none when it is missing or made for another extension of
    /// that number, since gone. One that cannot be read, or that is no plain file of the user's or an administrator's
    /// own, fails with kReadFailed (logged): the operation changes nothing.
    /// `otherHome` is the home of the user for whom an administrator's operation runs: without a record of the
    /// caller's, that user's own counts, and confine() keeps to that home and the library's own folders.
    static int of(int extId, const std::string& name, CPackagePlaces& places,
                  const std::optional<std::string>& otherHome = std::nullopt);

    /// For an extension without a record, before confine(): unpacks its stored copy at `copy` into a private folder
    /// and, when it is a package called `name` whose signature holds and whose signer the machine trusts, takes what it
    /// places for `hosts` (as an install of it would resolve its files' destinations now) in the place of a record.
    /// Any other copy, or one that cannot be read, leaves confine() to the folders of the hosts, with a log line.
    void deriveFromStoredCopy(const std::string& copy, const std::string& name, const std::vector<CProduct*>& hosts,
                              CVirtualProduct* virtualProduct, const std::vector<CProduct*>& installedProducts);
    /// deriveFromStoredCopy() of a copy that the operation has unpacked into the private `folder` already, without
    /// its countersignature.
    void deriveFromUnpacked(const std::string& folder, const std::string& name, const std::vector<CProduct*>& hosts,
                            CVirtualProduct* virtualProduct, const std::vector<CProduct*>& installedProducts);

    bool exists() const { return m_exists; }
    /// A record, or a stored copy that counts, says what the package places.
    bool knowsPlaces() const { return m_exists || m_derived; }
    const std::string& digest() const { return m_digest; }
    /// The stored copy that the install made, or `row` when there is no record.
    std::string packageCopy(const std::string& row) const;
    /// Leaves out of `rows` those that the record does not name, each with a log line, and gives those it names the
    /// kind that the package gave them; for places taken from the stored copy, the same, with the library's folders
    /// besides; without either, leaves out those outside the library's folders and, for the caller's own operation,
    /// his own home. For an operation in another
    /// user's home, fails with kNotForAllUsers (logged) at a row outside that home and the library's own folders:
    /// what that user installed himself there, he removes himself.
    int confine(const char* step, std::vector<SInstalledFileInfo>& rows) const;

private:
    struct SPlace {
        std::string source;
        bool isFolder = false;
        int fileType = 0;
    };

    static int read(const std::string& path, const std::string& name, CPackagePlaces& places);
    /// The barrier of both derivations: what `take` finds stands for the record, or, where it says why not or throws,
    /// nothing does (logged, with the stored `copy` where there is one).
    bool derive(const std::string& copy, const std::string& name, const std::function<std::string()>& take);
    /// deriveFromStoredCopy() without its exception barrier: why the copy does not count, or nothing when it does.
    std::string takePlacesOfCopy(const std::string& copy, const std::string& name, const std::vector<CProduct*>& hosts,
                                 CVirtualProduct* virtualProduct, const std::vector<CProduct*>& installedProducts);
    /// takePlacesOfCopy() of the package unpacked in `folder`.
    std::string takePlacesOfPackage(const std::string& folder, const std::string& name,
                                    const std::vector<CProduct*>& hosts, CVirtualProduct* virtualProduct,
                                    const std::vector<CProduct*>& installedProducts);
    /// Without a record or a copy that counts: leaves out of `rows` those outside the folders that confine() names.
    void confineToOwnFolders(const char* step, std::vector<SInstalledFileInfo>& rows) const;

    bool m_exists = false;
    /// The places come from the stored copy of the package, not from a record.
    bool m_derived = false;
    std::optional<std::string> m_home;
    std::string m_name;
    std::string m_digest;
    std::string m_packageCopy;
    /// By folded path.
    std::unordered_map<std::string, SPlace> m_places;
};

} // namespace CORVANE_KELTO
