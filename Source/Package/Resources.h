// The texts of a package in other languages: one XML file for each locale, in a folder beside the descriptor.
#pragma once

#include "Records/Extension.h"

#include <string>

namespace CORVANE_KELTO {

/// Replaces `result` by the strings that the resource ids of `ids` name, for each locale of the folder. After success
/// no description source among them leads out of its folder.
int parseResourceFolder(const std::string& folder, const SLbdInfo& ids, L10nInfos& result);

/// Replaces all of the extension's localised texts in the catalogue.
int saveResourceToDB(int extId, const L10nInfos& result);

} // namespace CORVANE_KELTO
