// SPDX-License-Identifier: MIT
// Saves as the file system sees them: what a save replaces, what it follows, what it
// refuses before making the tone, and what it leaves behind when it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "quelmo_wav.h"
#include "test_files.h"
#include "tones/tone_image.h"

namespace fs = std::filesystem;

namespace {

using SaveFunction = int32_t (*)(const char *, double, double, double);

class Saves : public testing::Test {
protected:
    std::string Path(const std::string &name) const { return dir_.Path(name); }
    std::set<std::string> Listing() const { return dir_.Listing(); }

    // A FIFO, a socket and (where the process may make one) a device node like /dev/null,
    // all in the scratch directory. Returns false if there is no device node.
    bool MakeSpecialFiles() const
    {
        EXPECT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path("socket").c_str(), sizeof address.sun_path - 1);
        const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        close(socketFd);  // the socket file stays
        return mknod(Path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }

    ScratchDir dir_;
};

// What lies at path: its kind and inode, to see that a refused save left it alone.
std::pair<mode_t, ino_t> Identity(const std::string &path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return {info.st_mode & S_IFMT, info.st_ino};
}

TEST_F(Saves, SaveReplacesAnExistingFileKeepingItsPermissions)
{
    const std::string path = Path("old.wav");
    WriteFile(path, std::string(300000, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    ASSERT_EQ(SaveSinWav(path.c_str(), 440, 1.0, 0.4), -1);
    EXPECT_EQ(ReadFile(path), *WavImage);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(Listing(), std::set<std::string>{"old.wav"});
}

TEST_F(Saves, LinksAreFollowedToTheFileTheyEndAt)
{
    fs::create_directory(Path("sub"));
    WriteFile(Path("target.wav"), "old");
    const struct {
        const char *name;
        const char *link;
        std::vector<std::pair<const char *, std::string>> links;  // name, what it points to
        const char *written;
    } cases[] = {
        {"link to a file", "link", {{"link", Path("target.wav")}}, "target.wav"},
        {"relative link from another folder", "sub/link", {{"sub/link", "../target.wav"}}, "target.wav"},
        {"chain of links", "first", {{"first", "sub/second"}, {"sub/second", Path("target.wav")}}, "target.wav"},
        {"dangling link: its target is made", "new", {{"new", "sub/new.wav"}}, "sub/new.wav"},
        {"dangling chain: its end is made", "far", {{"far", Path("sub/near")}, {"sub/near", "end.wav"}}, "sub/end.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[name, points] : c.links) fs::create_symlink(points, Path(name));
        for (SaveFunction save : {SaveSinWav, SaveAttSinWav}) {
            ASSERT_EQ(save(Path(c.link).c_str(), 440, 0.5, 0.4), -1);
            EXPECT_EQ(ReadFile(Path(c.written)), *WavImage);
            for (const auto &[name, points] : c.links) EXPECT_EQ(fs::read_symlink(Path(name)), points);
        }
        for (const auto &[name, points] : c.links) fs::remove(Path(name));
        WriteFile(Path("target.wav"), "old");
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"target.wav", "sub", "sub/new.wav", "sub/end.wav"}));
}

// Each save that cannot succeed fails before it makes the image: WavImage stays as it was.
TEST_F(Saves, HopelessSaveFailsAtOnceAndLeavesEverythingAsItWas)
{
    const bool hasDevice = MakeSpecialFiles();
    WriteFile(Path("regular"), "keep");
    fs::create_directories(Path("folder/inside"));
    fs::create_symlink("fifo", Path("link to fifo"));
    fs::create_symlink("folder", Path("link to folder"));
    fs::create_symlink("loop b", Path("loop a"));
    fs::create_symlink("loop a", Path("loop b"));
    fs::create_symlink("self", Path("self"));
    fs::create_symlink("missing/tone.wav", Path("link into nowhere"));
    const struct {
        std::string path;
        int cause;
        double Len;
    } cases[] = {
        {Path("fifo"), EEXIST, 3.0},
        {Path("socket"), EEXIST, 3.0},
        {Path("device"), EEXIST, 3.0},
        {Path("link to fifo"), EEXIST, 3.0},
        {Path("folder"), EISDIR, 3.0},
        {Path("link to folder"), EISDIR, 3.0},
        {Path("loop a"), ELOOP, 3.0},
        {Path("self"), ELOOP, 3.0},
        {Path("missing/tone.wav"), ENOENT, 48695},  // an image of 4 GiB, were it made
        {Path("link into nowhere"), ENOENT, 3.0},
        {Path("regular/tone.wav"), ENOTDIR, 3.0},
        {"", ENOENT, 3.0},
    };
    const std::set<std::string> before = Listing();
    ASSERT_EQ(MakeSinWav(440, 0.1, 0.4), 0);
    const SharedWav image = WavImage;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == Path("device") && !hasDevice) continue;
        const auto identity = Identity(c.path);
        for (SaveFunction save : {SaveSinWav, SaveAttSinWav}) {
            errno = 0;
            EXPECT_EQ(save(c.path.c_str(), 440, c.Len, 0.4), 0);
            EXPECT_EQ(errno, c.cause);
            EXPECT_EQ(WavImage, image);
            EXPECT_EQ(Identity(c.path), identity);
        }
    }
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadFile(Path("regular")), Bytes({'k', 'e', 'e', 'p'}));
}

// Saves into a process whose files may not grow beyond 64 KiB.
void SaveBeyondTheFileSizeLimit(const std::string &path)
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(2);
    const int32_t result = SaveSinWav(path.c_str(), 440, 3.0, 0.4);
    std::exit(result == 0 && errno == EFBIG ? 0 : 1);
}

TEST_F(Saves, SaveFailingHalfwayKeepsTheOldFile)
{
    const std::string path = Path("old.wav");
    WriteFile(path, "old");
    EXPECT_EXIT(SaveBeyondTheFileSizeLimit(path), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(path), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(Listing(), std::set<std::string>{"old.wav"});
}

// A process id that no process has: that of a child which has ended.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Saves, SaveRemovesTemporaryFilesOfWritersThatNoLongerRun)
{
    const std::string ended = std::to_string(EndedProcess());
    const std::string own = std::to_string(getpid());
    const std::set<std::string> kept = {
        ".quelmo_wav.1." + ended + ".tmp",  // process 1 runs
        ".quelmo_wav." + own + ".0.tmp",
        ".quelmo_wav." + ended + ".x.tmp",
        ".quelmo_wav." + ended + ".0.tmp.keep",
        "quelmo_wav." + ended + ".0.tmp",
        ".quelmo_wav.-" + ended + ".0.tmp",
    };
    for (const std::string &name : kept) WriteFile(Path(name), "kept");
    WriteFile(Path(".quelmo_wav." + ended + ".0.tmp"), "stale");
    WriteFile(Path(".quelmo_wav." + ended + ".17.tmp"), "stale");

    ASSERT_EQ(SaveSinWav(Path("tone.wav").c_str(), 440, 0.1, 0.4), -1);
    std::set<std::string> expected = kept;
    expected.insert("tone.wav");
    EXPECT_EQ(Listing(), expected);
}

}  // namespace
