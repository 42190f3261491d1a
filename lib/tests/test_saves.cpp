// SPDX-License-Identifier: MIT
// Saves as the file system sees them: what a save replaces, what it follows, what it
// refuses before making the tone, and what it leaves behind when it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sched.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <tuple>
#include <cstring>
#include <filesystem>

#include "quelmo_wav.h"
#include "test_files.h"
#include "made_tones.h"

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
    EXPECT_EQ(ReadFile(path), *SteadyImage(440, 1.0, 0.4));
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
        for (const auto &[save, made] : {std::pair{SaveSinWav, SteadyImage}, std::pair{SaveAttSinWav, DecayingImage}}) {
            ASSERT_EQ(save(Path(c.link).c_str(), 440, 0.5, 0.4), -1);
            EXPECT_EQ(ReadFile(Path(c.written)), *made(440, 0.5, 0.4));
            for (const auto &[name, points] : c.links) EXPECT_EQ(fs::read_symlink(Path(name)), points);
        }
        for (const auto &[name, points] : c.links) fs::remove(Path(name));
        WriteFile(Path("target.wav"), "old");
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"target.wav", "sub", "sub/new.wav", "sub/end.wav"}));
}

// Each save that cannot succeed fails before it makes the image, which would take 4 GiB.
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
    } cases[] = {
        {Path("fifo"), EEXIST},
        {Path("socket"), EEXIST},
        {Path("device"), EEXIST},
        {Path("link to fifo"), EEXIST},
        {Path("folder"), EISDIR},
        {Path("link to folder"), EISDIR},
        {Path("loop a"), ELOOP},
        {Path("self"), ELOOP},
        {Path("missing/tone.wav"), ENOENT},
        {Path("link into nowhere"), ENOENT},
        {Path("regular/tone.wav"), ENOTDIR},
        {"", ENOENT},
    };
    const double Len = 48695;  // an image of 4 GiB, were it made
    const std::set<std::string> before = Listing();
    const MemoryRise memory;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path == Path("device") && !hasDevice) continue;
        const auto identity = Identity(c.path);
        for (SaveFunction save : {SaveSinWav, SaveAttSinWav}) {
            errno = 0;
            EXPECT_EQ(save(c.path.c_str(), 440, Len, 0.4), 0);
            EXPECT_EQ(errno, c.cause);
            EXPECT_LT(memory.PeakKiB(), 1 << 20) << "no image was made";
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

// Takes a writer's lock on the file open as fd, as a save holds it on its new file.
bool LockAsWriter(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Runs call in a process of its own that is process 1 of a new PID namespace, as a
// writer in a container sharing the folder runs. Returns its exit code, or -1 where no
// namespace can be made (not root).
int InOtherPidNamespace(const std::function<int()> &call)
{
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWPID) != 0) _exit(255);
        const pid_t first = fork();  // the namespace's process 1
        if (first == 0) _exit(getpid() == 1 ? call() : 254);
        int status = 0;
        waitpid(first, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 253);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

TEST_F(Saves, CleanUpRemovesOnlyTemporaryFilesNoWriterHolds)
{
    const std::string ended = std::to_string(EndedProcess());
    const std::string own = std::to_string(getpid());
    std::set<std::string> kept = {
        ".quelmo_wav." + ended + ".x.tmp",
        ".quelmo_wav." + ended + ".0.tmp.keep",
        "quelmo_wav." + ended + ".0.tmp",
        ".quelmo_wav.-" + ended + ".0.tmp",
        ".quelmo_wav." + own + ".6.tmp",  // held by this process, as a save on another thread
    };
    for (const std::string &name : kept) WriteFile(Path(name), "kept");
    for (const std::string &name : {std::string("1.0"), own + ".5", ended + ".17"})  // whatever their writers' ids
        WriteFile(Path(".quelmo_wav." + name + ".tmp"), "stale");
    const int held = open(Path(".quelmo_wav." + own + ".6.tmp").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(LockAsWriter(held));

    // A writer in another PID namespace, process 1 there, holds its file while it lives.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const std::string foreign = Path(".quelmo_wav.1.99.tmp");
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        _exit(InOtherPidNamespace([&] {
            const int fd = open(foreign.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || !LockAsWriter(fd) || write(ready[1], "y", 1) != 1) return 1;
            char end;
            return static_cast<int>(read(release[0], &end, 1));  // 0 once released
        }));
    }
    close(ready[1]);
    close(release[0]);
    char answer = 'n';
    const bool foreignHeld = read(ready[0], &answer, 1) == 1;
    if (foreignHeld) kept.insert(".quelmo_wav.1.99.tmp");

    ASSERT_EQ(SaveSinWav(Path("tone.wav").c_str(), 440, 0.1, 0.4), -1);
    std::set<std::string> expected = kept;
    expected.insert("tone.wav");
    EXPECT_EQ(Listing(), expected);

    // The folder is looked through once per process, not on every save.
    WriteFile(Path(".quelmo_wav.7.7.tmp"), "stale");
    ASSERT_EQ(SaveSinWav(Path("tone.wav").c_str(), 440, 0.1, 0.4), -1);
    expected.insert(".quelmo_wav.7.7.tmp");
    EXPECT_EQ(Listing(), expected);

    close(release[1]);
    close(held);
    int status = 0;
    waitpid(holder, &status, 0);
    if (!foreignHeld) GTEST_SKIP() << "no PID namespace can be made here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Saves in a loop for a second; returns the number that failed (at most 250).
int SaveForASecond(const std::string &path)
{
    int failed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) failed += SaveSinWav(path.c_str(), 440, 0.2, 0.4) != -1;
    return std::min(failed, 250);
}

// A writer in a container that shares the folder keeps its new file while processes
// of the host, each on its first save there, clean the folder up.
TEST_F(Saves, WriterInAnotherPidNamespaceKeepsItsFile)
{
    const std::string folder = Path("shared");
    fs::create_directory(folder);
    const pid_t writer = fork();
    if (writer == 0) _exit(InOtherPidNamespace([&] { return SaveForASecond(folder + "/theirs.wav"); }) + 1);
    int hostFailed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        const pid_t host = fork();  // a process new to the folder
        if (host == 0) _exit(SaveSinWav((folder + "/ours.wav").c_str(), 440, 0.2, 0.4) == -1 ? 0 : 1);
        int status = 0;
        waitpid(host, &status, 0);
        hostFailed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "no PID namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status) - 1, 0) << "saves of the writer in the other namespace failed";
    EXPECT_EQ(hostFailed, 0);
    EXPECT_EQ(Listing(), (std::set<std::string>{"shared", "shared/theirs.wav", "shared/ours.wav"}));
}

// A user id and group id that no account has, standing for another user.
constexpr uid_t OtherUser = 4242;
constexpr gid_t OtherGroup = 4242;

// What a save left at a path: content, kind and permission bits, owner and group, inode.
struct FileState {
    Bytes content;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    ino_t inode;
};

FileState StateOf(const std::string &path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return {ReadFile(path), info.st_mode, info.st_uid, info.st_gid, info.st_ino};
}

// Takes on the user and group given for good, in a child process. Returns false if the
// process may not.
bool Become(uid_t uid, gid_t gid)
{
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

// The exit code of the child process pid, or 255 if it did not exit.
int ExitCodeOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Saves path as root, or in a child process as the other user; returns 0 or the cause.
int SaveAs(bool other, const std::string &path)
{
    if (!other) return SaveSinWav(path.c_str(), 440, 0.1, 0.4) == -1 ? 0 : errno;
    const pid_t child = fork();
    if (child == 0) {
        if (!Become(OtherUser, OtherGroup)) _exit(255);
        _exit(SaveSinWav(path.c_str(), 440, 0.1, 0.4) == -1 ? 0 : errno);
    }
    return ExitCodeOf(child);
}

// Targets that a root process and another user meet in shared folders: what a save
// keeps of the old file's permissions and owner, and what it refuses.
TEST_F(Saves, OddTargets)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to play two users";
    // "shared" is sticky and all may write it, as /tmp; in "open" all may write.
    for (const auto &[folder, mode] : {std::pair{"shared", 01777}, std::pair{"open", 0777}}) {
        fs::create_directory(Path(folder));
        ASSERT_EQ(chmod(Path(folder).c_str(), mode), 0);
    }
    ASSERT_EQ(chmod(dir_.Path("").c_str(), 0755), 0);
    ASSERT_EQ(SaveSinWav(Path("reference.wav").c_str(), 440, 0.1, 0.4), -1);
    const Bytes tone = ReadFile(Path("reference.wav"));
    const Bytes old = {'o', 'l', 'd'};

    const uid_t root = 0;
    const struct {
        const char *name;
        const char *file;  // made with owner, group and mode
        uid_t uid;
        gid_t gid;
        mode_t mode;
        const char *link;     // where the save goes, if not the file itself: a link to it
        const char *planter;  // who makes the link: "root" or the other user
        bool asOther;         // the other user saves, not root
        int cause;            // 0: saved
        mode_t keptMode = 0;  // after a save
        uid_t keptUid = 0;
        gid_t keptGid = 0;
    } cases[] = {
        {"setuid and setgid file of another user", "open/suid.wav", OtherUser, OtherGroup, 06755,
         nullptr, nullptr, false, 0, 0755, OtherUser, OtherGroup},
        {"sticky file", "open/sticky.wav", root, root, 01640, nullptr, nullptr, false, 0, 0640, root, root},
        {"another user's file of another group", "open/theirs.wav", OtherUser, 4243, 0640,
         nullptr, nullptr, false, 0, 0640, OtherUser, 4243},
        {"read-only file", "open/ro.wav", root, root, 0444, nullptr, nullptr, false, EACCES},
        {"read-only file, saved by its owner", "open/ro-own.wav", OtherUser, OtherGroup, 0444,
         nullptr, nullptr, true, EACCES},
        {"root's file in a folder all may write", "open/roots.wav", root, root, 0644,
         nullptr, nullptr, true, EACCES},
        {"own file of a group the caller is not in: the group's bits become others'",
         "open/mine.wav", OtherUser, root, 0640, nullptr, nullptr, true, 0, 0600, OtherUser, OtherGroup},
        {"link another user planted in a sticky folder", "secret.wav", root, root, 0600,
         "shared/song.wav", "other", false, EACCES},
        {"own link in a sticky folder", "open/linked.wav", OtherUser, OtherGroup, 0644,
         "shared/own.wav", "other", true, 0, 0644, OtherUser, OtherGroup},
        {"folder owner's link in a sticky folder", "open/all.wav", OtherUser, OtherGroup, 0666,
         "shared/roots.wav", "root", true, 0, 0666, OtherUser, OtherGroup},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path(c.file);
        WriteFile(file, "old");
        ASSERT_EQ(chown(file.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        std::string path = file;
        if (c.link) {
            path = Path(c.link);
            const std::string planter = std::strcmp(c.planter, "root") == 0
                                            ? ""
                                            : "setpriv --reuid=" + std::to_string(OtherUser) + " --regid=" +
                                                  std::to_string(OtherGroup) + " --clear-groups ";
            ASSERT_EQ(std::system((planter + "ln -s " + file + " " + path).c_str()), 0);
        }
        const FileState before = StateOf(file);
        const auto linkBefore = Identity(path);

        EXPECT_EQ(SaveAs(c.asOther, path), c.cause);
        const FileState after = StateOf(file);
        if (c.link) {
            EXPECT_EQ(Identity(path), linkBefore);
        }
        if (c.cause != 0) {
            EXPECT_EQ(after.content, old);
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_EQ(after.mode, before.mode);
        } else {
            EXPECT_EQ(after.content, tone);
            EXPECT_EQ(after.mode, S_IFREG | c.keptMode);
            EXPECT_EQ(after.uid, c.keptUid);
            EXPECT_EQ(after.gid, c.keptGid);
        }
    }
    for (const std::string folder : {"", "shared", "open"})
        for (const auto &entry : fs::directory_iterator(Path(folder)))
            EXPECT_NE(entry.path().filename().string().rfind(".quelmo_wav.", 0), 0u) << entry.path();
}

// Links in the folder part of the path, not only its last name, follow the rule for
// shared folders: one that another user planted in a sticky folder all may write leads
// nowhere, however it is reached; one its owner or the folder's owner made is followed.
TEST_F(Saves, LinksInTheFolderPartOfThePathFollowTheSharedFolderRule)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to play two users";
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string other = "setpriv --reuid=" + std::to_string(OtherUser) + " --regid=" +
                              std::to_string(OtherGroup) + " --clear-groups ";
    ASSERT_EQ(chmod(dir_.Path("").c_str(), 0755), 0);
    const uid_t root = 0;
    for (const auto &[folder, mode, owner] : {std::tuple{"sticky", 01777, root}, std::tuple{"open", 0777, root},
                                              std::tuple{"secret", 0700, root}, std::tuple{"theirs", 0755, OtherUser}}) {
        fs::create_directory(Path(folder));
        ASSERT_EQ(chown(Path(folder).c_str(), owner, owner == 0 ? 0 : OtherGroup), 0);
        ASSERT_EQ(chmod(Path(folder).c_str(), mode), 0);
    }
    ASSERT_EQ(SaveSinWav(Path("reference.wav").c_str(), 440, 0.1, 0.4), -1);
    const Bytes tone = ReadFile(Path("reference.wav"));

    const struct {
        const char *name;
        std::string planter;  // who makes the link
        const char *link;
        std::string target;  // what the link points to
        const char *saved;   // the path saved, through the link
        bool asOther;        // the other user saves, not root
        int cause;           // 0: saved
        const char *file;    // the file the save must replace, or leave alone
    } cases[] = {
        {"another user's link to a folder only root may enter", nobody, "sticky/evil", Path("secret"),
         "sticky/evil/keep.wav", false, EACCES, "secret/keep.wav"},
        {"that link, reached through a link of root's", "", "open/hop", "../sticky/evil", "open/hop/keep.wav",
         false, EACCES, "secret/keep.wav"},
        {"that link, reached through a link to its folder and left by ..", "", "open/up", Path("sticky"), "open/up/evil/../secret/keep.wav",
         false, EACCES, "secret/keep.wav"},
        {"the folder owner's link", "", "sticky/roots", Path("secret"), "sticky/roots/keep.wav", false, 0,
         "secret/keep.wav"},
        {"the caller's own link", other, "sticky/mine", Path("theirs"), "sticky/mine/their.wav", true, 0,
         "theirs/their.wav"},
        {"another user's link in a folder that is not sticky", nobody, "open/theirs", Path("secret"),
         "open/theirs/keep.wav", false, 0, "secret/keep.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path(c.file);
        WriteFile(file, "old");
        if (c.asOther) {
            ASSERT_EQ(chown(file.c_str(), OtherUser, OtherGroup), 0);
        }
        ASSERT_EQ(std::system((c.planter + "ln -s " + c.target + " " + Path(c.link)).c_str()), 0);
        const FileState before = StateOf(file);

        EXPECT_EQ(SaveAs(c.asOther, Path(c.saved)), c.cause);
        const FileState after = StateOf(file);
        if (c.cause != 0) {
            EXPECT_EQ(after.content, before.content);
            EXPECT_EQ(after.inode, before.inode);
        } else {
            EXPECT_EQ(after.content, tone);
        }
    }
    for (const std::string folder : {"sticky", "open", "secret", "theirs"})
        for (const auto &entry : fs::directory_iterator(Path(folder)))
            EXPECT_NE(entry.path().filename().string().rfind(".quelmo_wav.", 0), 0u) << entry.path();
}

// In a folder that all may write, as /tmp, another user creates beforehand every name a
// save's new file could be expected to get; the save, which may not remove them, still
// succeeds, and leaves their files alone.
TEST_F(Saves, NamesTakenBeforehandInASharedFolderDoNotBlockASave)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to play two users";
    constexpr uid_t Nobody = 65534;
    constexpr int Taken = 2000;
    const std::string folder = Path("shared");
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir_.Path("").c_str(), 0755), 0);
    ASSERT_EQ(SaveSinWav(Path("reference.wav").c_str(), 440, 0.1, 0.4), -1);

    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        close(go[1]);
        char start;
        if (!Become(OtherUser, OtherGroup) || read(go[0], &start, 1) != 1) _exit(255);
        _exit(SaveSinWav((folder + "/tone.wav").c_str(), 440, 0.1, 0.4) == -1 ? 0 : errno);
    }
    close(go[0]);
    const pid_t taker = fork();
    if (taker == 0) {
        if (!Become(Nobody, Nobody)) _exit(255);
        for (int number = 0; number < Taken; ++number) {
            const std::string name = "/.quelmo_wav." + std::to_string(saver) + "." + std::to_string(number) + ".tmp";
            const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) _exit(1);
            close(fd);
        }
        _exit(0);
    }
    EXPECT_EQ(ExitCodeOf(taker), 0);
    ASSERT_EQ(write(go[1], "y", 1), 1);
    close(go[1]);
    EXPECT_EQ(ExitCodeOf(saver), 0);
    EXPECT_EQ(ReadFile(folder + "/tone.wav"), ReadFile(Path("reference.wav")));
    EXPECT_EQ(Listing().size(), 3u + Taken);  // the reference, the folder, its tone and the names taken
}

}  // namespace
