#pragma once

#include <string>
#include <utility>

namespace CORVANE_KELTO {

/// Owns a temporary file or folder, which need not exist yet, and deletes it at the end of the scope.
class CTempPath {
public:
    CTempPath() = default;
    explicit CTempPath(std::string path) : m_path(std::move(path)) {}
    CTempPath(CTempPath&& other) noexcept : m_path(other.release()) {}
    CTempPath& operator=(CTempPath&& other) noexcept
    {
        m_path.swap(other.m_path);
        return *this;
    }
    /// Leaves the return data as it is.
    ~CTempPath();

    /// Empty when nothing is owned.
    const std::string& path() const { return m_path; }
    /// Lets the file or folder stay.
    std::string release() { return std::exchange(m_path, {}); }

private:
    std::string m_path;
};

} // namespace CORVANE_KELTO
