#pragma once

#include <map>
#include <string>

namespace CORVANE_KELTO {

/// The path tokens that name folders of the system and of the current user, whatever the host. Written by init() alone.
class CKeltoTokenManager {
public:
    /// A folder that the system cannot name leaves its tokens as they were. Always succeeds.
    int init();

    /// The name is matched without regard to letter case. An unknown one is left in the return data.
    int getTokenValue(const std::string& name, std::string& value) const;

private:
    std::map<std::string, std::string> m_tokenMap;
};

} // namespace CORVANE_KELTO
