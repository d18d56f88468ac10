// Times the library through its C interface, beside dpkg, and beside unzip and rm -rf on the same payload.
// Usage: kelto_bench <empty work folder> [part...], where a part is memory, tree, real, flat or start (all by default)
#include <kelto/kelto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr size_t kMiB = 1024 * 1024;

void require(bool condition, const std::string& what)
{
    if (condition)
        return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
}

void shell(const std::string& command)
{
    require(std::system(("(" + command + ") >/dev/null").c_str()) == 0, command);
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Times {
public:
    /// Returns the time that it adds.
    template <class Work>
    double measure(Work work)
    {
        ::sync(); // what an earlier step left to be written is not this one's work
        const auto start = std::chrono::steady_clock::now();
        work();
        return m_seconds.emplace_back(secondsSince(start));
    }

    void add(double seconds) { m_seconds.push_back(seconds); }

    double median()
    {
        std::sort(m_seconds.begin(), m_seconds.end());
        return m_seconds[m_seconds.size() / 2];
    }

    bool empty() const { return m_seconds.empty(); }

private:
    std::vector<double> m_seconds;
};

struct Life {
    Times install, update, removal;
    /// The removal until the files that it set aside are off the disk too.
    Times removalToTheEnd;
};

/// What the machine needs at least to write and to delete the payload: the tools that do only that.
struct Floors {
    Times unzip, removal;
};

/// Files of 9 kB on average that compress as source code does, a hundred to a folder or all in one.
void writePayload(const fs::path& folder, int count, bool inOneFolder)
{
    std::mt19937 random(1);
    std::vector<std::string> words(2000);
    for (std::string& word : words)
        std::generate_n(std::back_inserter(word), 2 + random() % 9, [&] { return 'a' + random() % 26; });
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (const size_t size = 200 + random() % 18000; text.size() < size;)
            text += words[random() % (1 + random() % words.size())] + (random() % 8 ? ' ' : '\n');
        const fs::path parent = inOneFolder ? folder : folder / ("folder" + std::to_string(i / 100));
        writeText(parent / ("file" + std::to_string(i) + ".txt"), text);
    }
}

/// Zips the folder `name`, whose payload is its subfolder "data", and gives the package's path.
std::string makePackage(const std::string& name, const std::string& zipOptions = "")
{
    writeText(name + "/extension.lbd", "<veltrane-extension name='" + name + "' version='1.0'><files>" +
                                           "<file source='data/' destination='$userdatafolder/" + name +
                                           "'/></files></veltrane-extension>");
    shell("cd " + name + " && zip -qr " + zipOptions + " ../" + name + ".qbk extension.lbd data");
    return name + ".qbk";
}

/// A tree that every Debian machine has, for perl-base is essential there: modules, scripts, libraries and manual
/// pages of every size in folders of every depth. Copied until the payload holds about as many files as the
/// generated one.
void copyRealPayload(const fs::path& folder, int count)
{
    fs::path tree;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib")) {
        if (fs::is_directory(entry.path() / "perl-base"))
            tree = entry.path() / "perl-base";
    }
    require(!tree.empty(), "a folder /usr/lib/*/perl-base to copy");
    const auto files = std::count_if(fs::recursive_directory_iterator(tree), fs::recursive_directory_iterator(),
                                     [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
    fs::create_directories(folder);
    for (int copy = 0; copy * files < count; ++copy)
        fs::copy(tree, folder / ("copy" + std::to_string(copy)), fs::copy_options::recursive);
}

/// dpkg works in a root of its own for each payload: the package's files go below "<name>-dpkg".
std::string makeDeb(const std::string& name)
{
    const std::string folder = name + "-deb";
    writeText(folder + "/DEBIAN/control",
              "Package: bench\nVersion: 1.0\nArchitecture: all\nMaintainer: none\nDescription: x\n");
    fs::copy(name + "/data", folder + "/data", fs::copy_options::recursive);
    shell("chmod -R u=rwX,go=rX " + folder + " && dpkg-deb -Zgzip --root-owner-group --build " + folder + " " + name +
          ".deb");
    fs::remove_all(folder);
    fs::create_directories(name + "-dpkg/var/lib/dpkg/updates");
    writeText(name + "-dpkg/var/lib/dpkg/status", "");
    return name;
}

void start(const std::string& machine)
{
    ::setenv("KELTO_ROOT", fs::absolute(machine).c_str(), 1);
    require(KeltoInit("en_US", nullptr, nullptr) == KELTO_OK, "KeltoInit");
}

int install(const std::string& package)
{
    int32_t handle = 0;
    require(KeltoInstallExtension(package.c_str(), nullptr, &handle) == KELTO_OK, "install " + package);
    return handle;
}

/// The library answers before what a call set aside or unpacked is off the disk, and removes that in its temporary
/// folder meanwhile. That is none of the next step's time.
double waitForTheTemporaryFolder(const std::string& machine)
{
    const fs::path folder = fs::path(machine) / "ProgramData/Corvane/Addonry ZQ/Temp";
    const auto start = std::chrono::steady_clock::now();
    while (fs::exists(folder) && !fs::is_empty(folder) &&
           std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
        ::usleep(1000);
    return secondsSince(start);
}

void liveOnce(const std::string& package, const std::string& machine, Life& life)
{
    int handle = 0;
    life.install.measure([&] { handle = install(package); });
    waitForTheTemporaryFolder(machine);
    life.update.measure([&] { install(package); });
    waitForTheTemporaryFolder(machine);
    const double removal =
        life.removal.measure([&] { require(KeltoRemoveExtension(handle, nullptr) == KELTO_OK, "remove " + package); });
    life.removalToTheEnd.add(removal + waitForTheTemporaryFolder(machine));
}

/// dpkg in its own mode syncs each file before it renames it into place; `unsafely` leaves that out.
void liveOnceInDpkg(const std::string& name, Life& life, bool unsafely)
{
    const std::string dpkg = "dpkg --root=" + name + "-dpkg --log=/dev/null " + (unsafely ? "--force-unsafe-io " : "") +
                             "--force-not-root --force-bad-path ";
    life.install.measure([&] { shell(dpkg + "-i " + name + ".deb"); });
    life.update.measure([&] { shell(dpkg + "-i " + name + ".deb"); });
    life.removal.measure([&] { shell(dpkg + "-r bench"); });
}

void measureFloors(const std::string& package, Floors& floors)
{
    floors.unzip.measure([&] { shell("unzip -q " + package + " -d floor"); });
    floors.removal.measure([&] { shell("rm -rf floor"); });
}

void printFloors(Floors& floors)
{
    std::printf("  %-32s %7.3f s\n", "floor: unzip of the package", floors.unzip.median());
    std::printf("  %-32s %7.3f s\n", "floor: rm -rf of what it holds", floors.removal.median());
    std::fflush(stdout);
}

void printComparison(const char* title, const char* other, Life& life, Life& yardstick)
{
    std::printf("\n%-34s %9s %12s %7s\n", title, "Kelto", other, "ratio");
    for (const auto& [name, times] :
         {std::pair{"install", &Life::install}, {"update", &Life::update}, {"removal", &Life::removal}}) {
        const double own = (life.*times).median();
        const double theirs = (yardstick.*times).median();
        std::printf("  %-32s %7.3f s %10.3f s %7.2f\n", name, own, theirs, own / theirs);
    }
    if (!life.removalToTheEnd.empty()) {
        const double own = life.removalToTheEnd.median();
        const double theirs =
            yardstick.removalToTheEnd.empty() ? yardstick.removal.median() : yardstick.removalToTheEnd.median();
        std::printf("  %-32s %7.3f s %10.3f s %7.2f\n", "removal, until off the disk", own, theirs, own / theirs);
    }
    std::fflush(stdout);
}

/// The payload of 10,000 files beside dpkg and the floors, and beside one of 1,000 files.
void benchManyFiles(const std::string& title, const std::string& name, bool inOneFolder)
{
    writePayload(name + "10000/data", 10000, inOneFolder);
    writePayload(name + "1000/data", 1000, inOneFolder);
    const std::string large = makePackage(name + "10000");
    const std::string small = makePackage(name + "1000");
    const std::string deb = inOneFolder ? "" : makeDeb(name + "10000");

    Life ofLarge, ofSmall, ofDpkg, ofUnsafeDpkg;
    Floors floors;
    start(name + "-machine");
    for (int run = 0; run < kRuns; ++run) {
        liveOnce(large, name + "-machine", ofLarge);
        liveOnce(small, name + "-machine", ofSmall);
        if (!deb.empty()) {
            liveOnceInDpkg(deb, ofDpkg, false);
            liveOnceInDpkg(deb, ofUnsafeDpkg, true);
            measureFloors(large, floors);
        }
    }
    KeltoTerminate();
    if (!deb.empty()) {
        printComparison(title.c_str(), "dpkg", ofLarge, ofDpkg);
        printComparison(title.c_str(), "unsafe dpkg", ofLarge, ofUnsafeDpkg);
        printFloors(floors);
    }
    printComparison(title.c_str(), "1,000 files", ofLarge, ofSmall);
}

/// Files as packages carry them, beside dpkg and the floors.
void benchRealFiles()
{
    copyRealPayload("real/data", 9700);
    const std::string package = makePackage("real");
    const std::string deb = makeDeb("real");
    const auto files = std::count_if(fs::recursive_directory_iterator("real/data"), fs::recursive_directory_iterator(),
                                     [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
    const auto folders =
        std::count_if(fs::recursive_directory_iterator("real/data"), fs::recursive_directory_iterator(),
                      [](const fs::directory_entry& entry) { return entry.is_directory(); });
    fs::remove_all("real");

    Life ofKelto, ofDpkg, ofUnsafeDpkg;
    Floors floors;
    start("real-machine");
    for (int run = 0; run < kRuns; ++run) {
        liveOnce(package, "real-machine", ofKelto);
        liveOnceInDpkg(deb, ofDpkg, false);
        liveOnceInDpkg(deb, ofUnsafeDpkg, true);
        measureFloors(package, floors);
    }
    KeltoTerminate();
    const std::string title = std::to_string(files) + " real files, " + std::to_string(folders) + " folders";
    printComparison(title.c_str(), "dpkg", ofKelto, ofDpkg);
    printComparison(title.c_str(), "unsafe dpkg", ofKelto, ofUnsafeDpkg);
    printFloors(floors);
}

/// In a process of its own, whose peak is then that of this one job.
void benchMemory()
{
    shell("mkdir -p huge/data && head -c " + std::to_string(1024 * kMiB) + " /dev/urandom >huge/data/huge.bin");
    const std::string package = makePackage("huge", "-1");
    fs::remove_all("huge");

    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        start("huge-machine");
        install(package);
        KeltoTerminate();
        std::exit(0);
    }
    int status = 0;
    rusage usage{};
    require(::wait4(child, &status, 0, &usage) == child && status == 0, "the install of 1 GiB");
    std::printf("%-34s %7.1f MiB at most\n", "installing a package of 1 GiB",
                static_cast<double>(usage.ru_maxrss) / 1024);
    fs::remove_all("huge-machine");
    fs::remove(package);
}

void benchStart()
{
    constexpr int kExtensions = 200;
    start("full-machine");
    for (int i = 0; i < kExtensions; ++i) {
        const std::string name = "small" + std::to_string(i);
        writePayload(name + "/data", 10, true);
        install(makePackage(name));
    }
    KeltoTerminate();

    Times times;
    std::vector<KeltoExtensionMetadata> records(kExtensions);
    for (int run = 0; run < kRuns; ++run) {
        times.measure([&] {
            start("full-machine");
            require(KeltoGetExtensions(kExtensions, records.data()) == KELTO_OK, "KeltoGetExtensions");
        });
        KeltoTerminate();
    }
    std::printf("\n%-34s %7.1f ms\n", "start and list, 200 extensions", times.median() * 1000);
}

/// An extension whose files take the places of `count` files that stand there already, and one whose files take
/// places where nothing stood: a start after each, and the removal that gives the files back.
struct KeptPlaces {
    double freshStart, keptStart, removal;
};

KeptPlaces benchKeptPlaces(int count)
{
    const std::string name = "kept" + std::to_string(count);
    writePayload(name + "/data", count, false);
    const std::string package = makePackage(name);
    const std::string machine = name + "-machine";
    const fs::path places = fs::path(machine) / "Users/bench/AppData/Roaming" / name;
    ::setenv("KELTO_USER", "bench", 1);
    KeptPlaces result{};

    // A start takes milliseconds, so it is timed more often, after one that warms the caches.
    const auto timeStarts = [&] {
        Times starts;
        for (int run = -1; run < 5 * kRuns; ++run) {
            if (run < 0)
                start(machine);
            else
                starts.measure([&] { start(machine); });
            KeltoTerminate();
        }
        return starts.median();
    };
    start(machine);
    int handle = install(package);
    KeltoTerminate();
    result.freshStart = timeStarts();
    start(machine);
    require(KeltoRemoveExtension(handle, nullptr) == KELTO_OK, "remove " + package);
    KeltoTerminate();

    fs::copy(name + "/data", places, fs::copy_options::recursive);
    start(machine);
    handle = install(package);
    KeltoTerminate();
    result.keptStart = timeStarts();
    Times removals;
    start(machine);
    for (int run = 0; run < kRuns; ++run) {
        if (run > 0)
            handle = install(package);
        waitForTheTemporaryFolder(machine);
        removals.measure([&] { require(KeltoRemoveExtension(handle, nullptr) == KELTO_OK, "remove " + package); });
    }
    require(fs::exists(places / "folder0/file0.txt"), "the files that the extension replaced are back");
    KeltoTerminate();
    result.removal = removals.median();
    ::unsetenv("KELTO_USER");
    fs::remove_all(machine);
    fs::remove_all(name);
    fs::remove(package);
    return result;
}

void benchKeptPlaces()
{
    KeptPlaces few = benchKeptPlaces(1000);
    KeptPlaces many = benchKeptPlaces(4000);
    std::printf("\n%-34s %9s %9s %7s\n", "files that an extension replaced", "1,000", "4,000", "ratio");
    const auto row = [](const char* what, double one, double other, double scale) {
        std::printf("  %-32s %7.1f ms %7.1f ms %7.2f\n", what, one * scale, other * scale, other / one);
    };
    row("start, nothing kept", few.freshStart, many.freshStart, 1000);
    row("start, all of them kept", few.keptStart, many.keptStart, 1000);
    row("removal, giving them back", few.removal, many.removal, 1000);
    std::printf("  %-32s %7.2f    %7.2f\n", "start kept / start nothing kept", few.keptStart / few.freshStart,
                many.keptStart / many.freshStart);
}

} // namespace

int main(int count, char** arguments)
{
    require(count >= 2, "usage: kelto_bench <empty work folder> [memory|tree|real|flat|start|kept...]");
    fs::current_path(arguments[1]);
    ::unsetenv("KELTO_CONFIG_HOST");
    const std::set<std::string> parts(arguments + 2, arguments + count);
    const auto runs = [&](const char* part) { return parts.empty() || parts.count(part) > 0; };

    std::printf("Times are medians of %d runs.\n\n", kRuns);
    if (runs("memory"))
        benchMemory();
    if (runs("tree"))
        benchManyFiles("10,000 files in a tree", "tree", false);
    if (runs("real"))
        benchRealFiles();
    if (runs("flat"))
        benchManyFiles("10,000 files in one folder", "flat", true);
    if (runs("start"))
        benchStart();
    if (runs("kept"))
        benchKeptPlaces();
}
