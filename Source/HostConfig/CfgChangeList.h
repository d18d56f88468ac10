#pragma once

#include "HostConfig/EditScope.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

class CCfgChangeMDBase;
class CProductBase;

/// The changes that the "configuration-changes" block of a descriptor makes to the hosts' own files.
class CCfgChangeList {
public:
    CCfgChangeList();
    ~CCfgChangeList();

    /// Replaces the list by the changes of `block`. Touches no file, and refuses every value that could not be applied
    /// safely, so an install calls it before it changes anything. A failure leaves the list empty. The block's line
    /// and column in its descriptor, when known, let a cause name the descriptor's line.
    int parse(const std::string& block, int line = 0, int column = 0);

    /// Warns of each attribute of an element that a change adds whose value begins with a token that `isToken` knows
    /// (given as "$name"): the host's file gets the value as it is spelt. For a block that parse() accepted.
    static void warnOfTokens(const std::string& block, const std::function<bool(const std::string&)>& isToken);

    /// Applies the changes in order, each to those of `products` that are its host, and stops at the first failure.
    /// Applying a change that is there already adds nothing. What each finds of the host's goes into the scope's
    /// keeping.
    int applyChanges(const std::vector<CProductBase*>& products, const SEditScope& scope) const;

    /// Takes the changes out again, the last one first, and gives back what the scope kept of the host's. That a change
    /// is not there is no failure. Run again after a failure, it completes.
    int revertChanges(const std::vector<CProductBase*>& products, const SEditScope& scope) const;

private:
    std::vector<std::unique_ptr<CCfgChangeMDBase>> m_changes;
    /// One for each change: its element as text, and how many of the same text come before it.
    std::vector<std::string> m_keys;
};

} // namespace CORVANE_KELTO
