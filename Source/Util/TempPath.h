#pragma once

#include <memory>
#include <string>
#include <utility>

namespace CORVANE_KELTO {

/// Owns a temporary file or folder, which need not exist yet, and deletes it at the end of the scope.
class CTempPath {
public:
    CTempPath() = default;
    explicit CTempPath(std::string path) : m_path(std::move(path)) {}
    /// `hold` is what keeps a private folder from other users while it is in use (FileSystem::createPrivateFolder).
    CTempPath(std::string path, std::shared_ptr<void> hold) : m_path(std::move(path)), m_hold(std::move(hold)) {}
    CTempPath(CTempPath&& other) noexcept
        : m_path(std::exchange(other.m_path, {})), m_hold(std::exchange(other.m_hold, {}))
    {}
    CTempPath& operator=(CTempPath&& other) noexcept
    {
        m_path.swap(other.m_path);
        m_hold.swap(other.m_hold);
        return *this;
    }
    /// Leaves the return data as it is.
    ~CTempPath();

    /// Empty when nothing is owned.
    const std::string& path() const { return m_path; }
    /// Lets the file or folder stay.
    std::string release()
    {
        m_hold.reset();
        return std::exchange(m_path, {});
    }

private:
    std::string m_path;
    std::shared_ptr<void> m_hold;
};

} // namespace CORVANE_KELTO
