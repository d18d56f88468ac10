// The little that keltoctl needs of the operating system.
#pragma once

#include <string>
#include <vector>

namespace keltoctl {

/// Makes the standard streams speak UTF-8 until the program ends, and gives its arguments, without its name, in UTF-8.
std::vector<std::string> openConsole(int argc, char** argv);

bool isErrorStreamATerminal();

/// The version of the library that this program runs with, as its file tells it: the build of the library that the
/// system loaded may be another than the one whose header this program was compiled with. Empty when it cannot tell.
std::string libraryVersion();

/// The library's log of the current user, where it lies for a program that runs as that user. Empty while there is
/// none, which is until a line is written.
std::string logFile();

/// The folder where KeltoCoreLibLog.YES lies, when it lies in the library's Configuration folder of the current user,
/// where the library does not read it, and not in the Log folder, where it does; `logFolder` then gets that. Else
/// empty.
std::string misplacedLogSwitch(std::string& logFolder);

/// The library's folder Corvane\Addonry ZQ in the current user's roaming application data, and in the machine's
/// shared application data, where the catalogue lies.
std::string userLibraryFolder();
std::string sharedLibraryFolder();

/// The folder that stands for the machine, when it is named and does not exist; else empty.
std::string missingMachine();

/// The user that KELTO_USER names, when the machine has users and that one is not among them, or is spelt there in
/// other letter case; else empty. `users` then gets those that it has, and `spelt` the user's name as the machine
/// spells it, when only letter case differs.
std::string unknownUser(std::string& users, std::string& spelt);

} // namespace keltoctl
