// Another local user, for the tests of what one user must not be able to do to another: it takes the user id that
// its first argument names, with no group of root's, and then does what the rest says, as that user.
//   swap FOLDER REPLACEMENT    renames the folder aside and puts a copy of the replacement in its place
//   replace FILE WITH          puts a copy of WITH in the place of FILE, in one rename
//   link PATH TARGET           renames PATH aside and puts a symbolic link to TARGET in its place
//   write FILE TEXT            writes the file
//   read PATH -                reads the file, or lists the folder
//   lock FILE SIGNAL           holds every lock of the file that he can get, opened for reading: flock()'s alone,
//                              and fcntl()'s of the opening alone or else shared; then makes SIGNAL and waits to be
//                              ended
// It ends with 0 when all of it worked, and otherwise says on its standard error what did not.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void swapFolder(const fs::path& folder, const fs::path& replacement)
{
    fs::rename(folder, folder.string() + "~");
    fs::copy(replacement, folder, fs::copy_options::recursive);
}

void replaceFile(const fs::path& file, const fs::path& with)
{
    const fs::path draft = file.string() + "~new";
    fs::copy_file(with, draft);
    fs::rename(draft, file);
}

void putLink(const fs::path& path, const fs::path& target)
{
    fs::rename(path, path.string() + "~");
    fs::create_symlink(target, path);
}

void readOrList(const fs::path& path)
{
    if (fs::is_directory(path)) {
        fs::directory_iterator listing(path);
        return;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + path.string());
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    if (!stream.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void holdLock(const fs::path& file, const fs::path& signal)
{
    const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0 || ::flock(opened, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot hold " + file.string());
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(opened, F_OFD_SETLK, &whole) != 0) {
        whole.l_type = F_RDLCK;
        if (::fcntl(opened, F_OFD_SETLK, &whole) != 0)
            throw std::runtime_error("cannot share " + file.string());
    }
    writeText(signal, "held");
    for (;;)
        ::pause();
}

} // namespace

int main(int count, char** arguments)
{
    if (count != 5)
        return 2;
    const auto user = static_cast<uid_t>(std::strtoul(arguments[1], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
        std::perror("stranger");
        return 2;
    }
    const std::string action = arguments[2];
    try {
        if (action == "swap")
            swapFolder(arguments[3], arguments[4]);
        else if (action == "replace")
            replaceFile(arguments[3], arguments[4]);
        else if (action == "link")
            putLink(arguments[3], arguments[4]);
        else if (action == "write")
            writeText(arguments[3], arguments[4]);
        else if (action == "read")
            readOrList(arguments[3]);
        else if (action == "lock")
            holdLock(arguments[3], arguments[4]);
        else
            return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stranger: %s\n", error.what());
        return 1;
    }
    return 0;
}
