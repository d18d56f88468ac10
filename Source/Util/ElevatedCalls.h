// What the library and KeltoEscalatedPrivilegeServer agree on. Every call is answered with one boolean, kResults.
#pragma once

namespace CORVANE_KELTO::elevated {

constexpr char kPipeName[] = "\\\\.\\pipe\\com.corvane.kelto7_0.fileoperationserver";

constexpr char kCopyFile[] = "CopyFile";
constexpr char kDeleteFile[] = "DeleteFile";
constexpr char kCreateDirectory[] = "CreateDirectory";
constexpr char kExist[] = "Exist";
constexpr char kIsFile[] = "IsFile";
constexpr char kIsDirectory[] = "IsDirectory";
constexpr char kIsLink[] = "IsLink";
constexpr char kDirectoryIsEmpty[] = "directoryIsEmpty";
/// The machine's lock of operations, which only administrators can open: the server shares it for its caller while it
/// lives, and holds it alone while its caller settles what a stopped operation kept beside the machine's store.
constexpr char kShareOperations[] = "ShareOperations";
constexpr char kHoldOperationsAlone[] = "HoldOperationsAlone";
constexpr char kQuitServer[] = "QuitServer";
/// Also the name and the value of its one parameter.
constexpr char kTestConnection[] = "TestConnection";

constexpr char kSourcePath[] = "srcPath";
constexpr char kDestinationPath[] = "destPath";
constexpr char kForceDelete[] = "forceDelete";
constexpr char kRecurse[] = "recurse";
constexpr char kResults[] = "results";
/// In a copy: how the names of the files that the caller stages begin, for the server's own staging, so that a
/// start of the caller's finds what a killed server staged for it.
constexpr char kStagingPrefix[] = "stagingPrefix";

} // namespace CORVANE_KELTO::elevated
