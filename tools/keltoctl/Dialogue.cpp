/*
 * Joins the library's C callbacks to one Dialogue object: the callbacks get that object back from
 * their context pointer and turn its answers into the values that they return. Yes-or-no questions
 * go through confirm, which remembers the answers, while running hosts go through awaitClosing,
 * which asks anew until the user gives up. Both end in ask, which wipes the progress bar before it
 * writes, since bar and questions share the error stream.
 */
#include "Dialogue.h"

#include "Console.h"
#include "Visible.h"

#include <algorithm>
#include <iostream>

namespace keltoctl {
namespace {

constexpr int kBarWidth = 40;

Dialogue& dialogueOf(void* context)
{
    return *static_cast<Dialogue*>(context);
}

bool onProgress(void* context, int32_t, int32_t percent)
{
    dialogueOf(context).showProgress(percent);
    return false;
}

/// A licence keeps its lines, and nothing else that steers the terminal.
std::string visibleLines(std::string_view text)
{
    // What follows the last line feed is added without one, so "a\nb" stays two lines and a text
    // without a line feed passes through visible whole.
    std::string shown;
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        shown += visible(text.substr(0, end)) + '\n';
    return shown + visible(text);
}

bool onLicense(void* context, const char* eula, const char* eulaHref, const char* displayName, const char*, const char*,
               const char*)
{
    std::string terms;
    for (const std::string part : {eula, eulaHref})
        terms += part.empty() ? "" : visibleLines(part) + '\n';
    // With neither a text nor a link there is nothing to accept, and the callback agrees without
    // asking.
    return terms.empty() ||
           dialogueOf(context).confirm(terms + "Do you accept the licence of " + visible(displayName) + '?');
}

bool onConflict(void* context, const char* displayName)
{
    return dialogueOf(context).confirm(visible(displayName) + " is installed already. Replace it?");
}

bool onSignature(void* context, int32_t type, const char* commonName, const char*)
{
    const std::string warning = type == KELTO_SIGNATURE_NONE
                                    ? "The package is not signed."
                                    : "The package is signed by \"" + visible(commonName) + "\", who is not trusted.";
    return dialogueOf(context).confirm(warning + " Install it anyway?");
}

int32_t onRunningHosts(void* context, int32_t, const char* hosts)
{
    return dialogueOf(context).awaitClosing(visible(hosts)) ? 0 : 1;
}

} // namespace

// Both tables carry this object's address as their context, so it has to stay alive and in place
// while the library may call back.
Dialogue::Dialogue(bool assumeYes)
    : m_assumeYes(assumeYes), m_installCallbacks{this,        onProgress, onLicense,     onConflict,
                                                 onSignature, {},         onRunningHosts},
      m_stateCallbacks{this, onProgress, onRunningHosts}
{}

bool Dialogue::confirm(const std::string& question)
{
    if (m_assumeYes)
        return true;
    // The key is the whole question, so a licence with other terms or another name is asked about
    // separately.
    if (!m_answers.contains(question))
        m_answers[question] = ask(question);
    return m_answers[question];
}

bool Dialogue::awaitClosing(const std::string& hosts)
{
    // A yes that nobody typed closes no host, and would be asked for again without end.
    m_gaveUpOnHosts = m_gaveUpOnHosts || m_assumeYes || !ask("Please close " + hosts + ". Look again?");
    return !m_gaveUpOnHosts;
}

bool Dialogue::ask(const std::string& question)
{
    clearBar();
    std::cerr << question << " [y/N] ";
    std::string answer;
    // A script that meant yes passes --yes; one that typed nothing learns why the answer was no.
    while (std::getline(std::cin, answer)) {
        // For a line of blanks the search gives npos, which min cuts to the size: all is erased,
        // and the answer counts as no.
        answer.erase(0, std::min(answer.find_first_not_of(" \t"), answer.size()));
        answer.erase(std::min(answer.find_last_not_of(" \t\r") + 1, answer.size()));
        if (answer.empty() || answer.starts_with('n') || answer.starts_with('N'))
            return false;
        if (answer.starts_with('y') || answer.starts_with('Y'))
            return true;
        // Taken for a no, another word would refuse what its writer may have meant to accept.
        std::cerr << "keltoctl: \"" << visible(answer) << "\" is no answer: type y for yes or n for no\n"
                  << question << " [y/N] ";
    }
    std::cerr << "\nkeltoctl: no answer was typed before the input ended, which counts as no: answer y, or pass "
                 "--yes\n";
    return false;
}

void Dialogue::showProgress(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == m_shownPercent || !isErrorStreamATerminal())
        return;
    // Has to be set before the clearBar below, which writes nothing while this is -1.
    m_shownPercent = percent;
    const int done = kBarWidth * percent / 100;
    std::cerr << "\r[" + std::string(done, '#') + std::string(kBarWidth - done, ' ') + "] " + std::to_string(percent) +
                     "%  ";
    if (percent == 100)
        clearBar();
}

void Dialogue::clearBar()
{
    // The blanks number 40 + 10, as sizeof counts the terminating null, and so cover the 49
    // columns of a bar at 100%.
    if (m_shownPercent >= 0)
        std::cerr << '\r' + std::string(kBarWidth + sizeof "[] 100%  ", ' ') + '\r';
    m_shownPercent = -1;
}

} // namespace keltoctl
