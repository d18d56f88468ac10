#include "Dialogue.h"

#include "Console.h"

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

bool onLicense(void* context, const char* eula, const char* eulaHref, const char* displayName, const char*, const char*,
               const char*)
{
    std::string terms;
    for (const std::string part : {eula, eulaHref})
        terms += part.empty() ? "" : part + '\n';
    return terms.empty() || dialogueOf(context).confirm(terms + "Do you accept the licence of " + displayName + '?');
}

bool onConflict(void* context, const char* displayName)
{
    return dialogueOf(context).confirm(std::string(displayName) + " is installed already. Replace it?");
}

bool onSignature(void* context, int32_t type, const char* commonName, const char*)
{
    const std::string warning = type == KELTO_SIGNATURE_NONE ? "The package is not signed."
                                                             : "The package is signed by \"" + std::string(commonName) +
                                                                   "\", who is not trusted.";
    return dialogueOf(context).confirm(warning + " Install it anyway?");
}

int32_t onRunningHosts(void* context, int32_t, const char* hosts)
{
    return dialogueOf(context).awaitClosing(hosts) ? 0 : 1;
}

} // namespace

Dialogue::Dialogue(bool assumeYes)
    : m_assumeYes(assumeYes), m_installCallbacks{this,        onProgress, onLicense,     onConflict,
                                                 onSignature, {},         onRunningHosts},
      m_stateCallbacks{this, onProgress, onRunningHosts}
{}

bool Dialogue::confirm(const std::string& question)
{
    if (m_assumeYes)
        return true;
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
    if (!std::getline(std::cin, answer))
        std::cerr << '\n';
    return answer.starts_with('y') || answer.starts_with('Y');
}

void Dialogue::showProgress(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == m_shownPercent || !isErrorStreamATerminal())
        return;
    m_shownPercent = percent;
    const int done = kBarWidth * percent / 100;
    std::cerr << "\r[" + std::string(done, '#') + std::string(kBarWidth - done, ' ') + "] " + std::to_string(percent) +
                     "%  ";
    if (percent == 100)
        clearBar();
}

void Dialogue::clearBar()
{
    if (m_shownPercent >= 0)
        std::cerr << '\r' + std::string(kBarWidth + sizeof "[] 100%  ", ' ') + '\r';
    m_shownPercent = -1;
}

} // namespace keltoctl
