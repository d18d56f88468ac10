#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace keltoctl {

/// A sentence for the user, and the cause that the library found, which names what to change; the cause may be empty.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& sentence, std::string cause = {})
        : std::runtime_error(sentence), m_cause(std::move(cause))
    {}

    const std::string& cause() const { return m_cause; }

private:
    std::string m_cause;
};

/// Throws a Failure for a negative status, in words made from the return data, with the cause that the library left.
/// `subject` is the package or extension that the call was about. Returns any other status.
int check(int status, const std::string& subject = {});

/// What the last install accepted, but most likely was not meant as it was written.
std::vector<std::string> warnings();

/// The return data under `key` followed by 0, 1 and so on.
std::vector<std::string> returnedList(const std::string& key);

std::string joined(const std::vector<std::string>& texts);

} // namespace keltoctl
