// SPDX-License-Identifier: MIT
// The new file is written unnamed (O_TMPFILE) where the file system allows it and gets
// a temporary name only once complete and synced, just before it is renamed over the
// target; elsewhere it is written under that temporary name from the start. Its writer
// holds a lock on it (an open file description lock) for as long as it has it open, so
// a save that is killed leaves at most an unlocked temporary file, which the first save
// of a later process into the same directory removes.
#include "files/file_writer.h"
#include "files/temporary_name.h"
#include "platform/fork_safety.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

struct FileReplacement {
    int directory = -1;  // the folder of the file to replace, links followed
    std::string base;    // that file's name in it
    int fd = -1;         // the new file, locked while open
    std::string name;    // the new file's temporary name in directory; empty while it has none
};

namespace {

constexpr int MaxLinksFollowed = 40;  // as the kernel allows in one path

// Closes fd (if open) leaving errno as it was.
void CloseKeepingErrno(int fd)
{
    const int cause = errno;
    if (fd >= 0) close(fd);
    errno = cause;
}

// The names of path's steps, in order; a path that ends in a slash ends in ".".
std::deque<std::string> NamesOf(const std::string &path)
{
    std::deque<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    if (!path.empty() && path.back() == '/') names.push_back(".");
    return names;
}

// Where a walk along path begins: the root for an absolute path, else the current folder.
int WalkStart(const std::string &path)
{
    return open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The kernel's rule for links in shared folders: a link in a sticky folder that anyone
// may write is followed only by its owner, or if the folder's owner owns it.
bool MayFollow(int folder, const struct stat &link)
{
    struct stat info;
    if (fstat(folder, &info) != 0) return false;
    const bool shared = (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// Whether the caller may write the existing file in place, as the shell's > would; a
// file that no one may write is read-only even to a caller allowed to write anything.
bool MayWrite(int folder, const std::string &base, const struct stat &info)
{
    if ((info.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return faccessat(folder, base.c_str(), W_OK, AT_EACCESS) == 0;
}

// Reads the link open (O_PATH) as step in folder into link (PATH_MAX bytes), if the
// kernel's rule for shared folders lets the caller follow it. Returns its length, or -1
// with errno set.
ssize_t ReadFollowableLink(int folder, int step, const struct stat &info, char *link)
{
    if (!MayFollow(folder, info)) {
        errno = EACCES;
        return -1;
    }
    const ssize_t length = readlinkat(step, "", link, PATH_MAX);
    if (length == PATH_MAX || length == 0) {
        errno = length ? ENAMETOOLONG : ENOENT;
        return -1;
    }
    return length;
}

// Walks path one name at a time to the file it ends at, which may not exist yet; each
// link on the way, not only the last, is followed only where the kernel's rule for
// shared folders allows. Leaves that file's folder open in r.directory and its name
// there in r.base. Returns false with errno set if that file is one a save does not
// replace.
bool FollowToReplaceableFile(const std::string &path, FileReplacement &r)
{
    std::deque<std::string> names = NamesOf(path);  // still to walk
    int &folder = r.directory;                       // where the walk is, opened O_PATH
    folder = WalkStart(path);
    for (int followed = 0; folder >= 0;) {
        r.base = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        const int step = openat(folder, r.base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (step < 0) {
            if (errno == ENOENT && last) break;  // a new file
            return false;
        }
        struct stat info;
        if (fstat(step, &info) != 0) {
            CloseKeepingErrno(step);
            return false;
        }
        if (S_ISLNK(info.st_mode)) {
            char link[PATH_MAX];
            const ssize_t length = ReadFollowableLink(folder, step, info, link);
            CloseKeepingErrno(step);
            if (length < 0) return false;
            if (++followed > MaxLinksFollowed) {
                errno = ELOOP;
                return false;
            }
            const std::string linked(link, static_cast<size_t>(length));
            const std::deque<std::string> through = NamesOf(linked);
            names.insert(names.begin(), through.begin(), through.end());
            if (linked.front() == '/') {
                close(folder);
                folder = WalkStart(linked);
            }
            continue;
        }
        if (!last && S_ISDIR(info.st_mode)) {
            close(folder);
            folder = step;
            continue;
        }
        close(step);
        if (!last)
            errno = ENOTDIR;
        else if (S_ISDIR(info.st_mode))
            errno = EISDIR;
        else if (!S_ISREG(info.st_mode))
            errno = EEXIST;  // a device, FIFO or socket
        else if (MayWrite(folder, r.base, info))
            break;
        return false;
    }
    if (folder < 0) return false;
    const int walked = folder;
    folder = openat(walked, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    CloseKeepingErrno(walked);
    return folder >= 0;
}

// Takes an open file description lock of type (F_RDLCK, F_WRLCK) on the whole of fd's
// file, without waiting. It lasts until fd is closed.
bool Lock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the file open as fd is the one at name in folder.
bool IsNamed(int fd, int folder, const char *name)
{
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the temporary file name in folder if no writer holds its lock.
void RemoveIfStale(int folder, const char *name)
{
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (Lock(fd, F_RDLCK) && IsNamed(fd, folder, name)) unlinkat(folder, name, 0);
    close(fd);
}

// The folders this process has cleaned up: each known by its inode and, as inodes are
// used again, its time of birth where the file system keeps one.
std::mutex CleanedLock;  // guards Cleaned
std::set<std::tuple<dev_t, ino_t, int64_t, uint32_t>> Cleaned;
const bool CleanedHeldAcrossFork = (HoldAcrossFork(CleanedLock), true);

// Removes the temporary files in folder that no writer holds any more, the first time
// this process saves into it.
void RemoveStaleTemporaries(int folder)
{
    struct statx info;
    if (statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return;
    if (!(info.stx_mask & STATX_BTIME)) info.stx_btime = {};
    {
        const std::lock_guard<std::mutex> guard(CleanedLock);
        const auto key = std::make_tuple(makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino,
                                         info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
        if (!Cleaned.insert(key).second) return;
    }
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR *dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    while (const dirent *entry = readdir(dir))
        if (IsTemporaryName(entry->d_name)) RemoveIfStale(folder, entry->d_name);
    closedir(dir);
}

// Calls create with fresh temporary names in folder until one is not taken; create
// returns 0 or -1 with errno set. Leaves the name used in name.
template <typename Create>
bool CreateUnderTemporaryName(std::string &name, Create create)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryName(static_cast<unsigned long>(getpid()));
        if (create(candidate.c_str()) == 0) {
            name.swap(candidate);  // cannot fail: the new file is always known by its name
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

// Locks the new file fd; a file system without these locks has no clean-up either.
// Returns false if a clean-up holds the lock (it has found the file unlocked).
bool LockNewFile(int fd)
{
    return Lock(fd, F_WRLCK) || (errno != EAGAIN && errno != EACCES);
}

// Opens the new file in folder, locked: unnamed where the file system allows it,
// otherwise under a temporary name. The process's umask applies.
int OpenNewFile(int folder, std::string &name)
{
    const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        LockNewFile(fd);  // no one else can have it yet
        return fd;
    }
    // EISDIR: a kernel that predates O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR) return -1;
    int named = -1;
    CreateUnderTemporaryName(name, [&](const char *path) {
        named = openat(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named < 0) return -1;
        // A clean-up may have found it before the lock was taken: then take another name.
        if (LockNewFile(named) && IsNamed(named, folder, path)) return 0;
        close(named);
        named = -1;
        errno = EEXIST;
        return -1;
    });
    return named;
}

// Gives the unnamed file fd a temporary name in folder.
bool NameUnnamedFile(int fd, int folder, std::string &name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return CreateUnderTemporaryName(name, [&](const char *path) {
        if (linkat(AT_FDCWD, self.c_str(), folder, path, AT_SYMLINK_FOLLOW) == 0) return 0;
        // Without /proc, AT_EMPTY_PATH does the same where the process may use it.
        return errno == ENOENT ? linkat(fd, "", folder, path, AT_EMPTY_PATH) : -1;
    });
}

bool WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Gives the new file the permission bits of the file it replaces, never setuid, setgid
// or sticky, and its owner and group where the caller may, as editors do. Where the
// group cannot be kept, the group gets only what others had.
void KeepOwnerAndPermissions(int fd, int folder, const std::string &base)
{
    struct stat old;
    if (fstatat(folder, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return;
    mode_t mode = old.st_mode & 0777;
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode = (mode & 0707) | ((mode & 07) << 3);
    fchmod(fd, mode);
}

// Syncs the folder's entries; a file system that cannot sync a folder (EINVAL) has
// nothing to sync.
bool SyncFolder(int folder)
{
    return fsync(folder) == 0 || errno == EINVAL;
}

}  // namespace

OwnedReplacement BeginReplacing(const char *path)
{
    if (*path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    OwnedReplacement replacement(new FileReplacement);
    FileReplacement &r = *replacement;
    if (!FollowToReplaceableFile(path, r)) return nullptr;
    RemoveStaleTemporaries(r.directory);
    r.fd = OpenNewFile(r.directory, r.name);
    if (r.fd < 0) return nullptr;
    KeepOwnerAndPermissions(r.fd, r.directory, r.base);
    return replacement;
}

bool CommitReplacement(OwnedReplacement replacement, const uint8_t *data, size_t size)
{
    FileReplacement &r = *replacement;
    const bool ok = WriteAll(r.fd, data, size) && fsync(r.fd) == 0 &&
                    (!r.name.empty() || NameUnnamedFile(r.fd, r.directory, r.name)) &&
                    renameat(r.directory, r.name.c_str(), r.directory, r.base.c_str()) == 0;
    if (ok) r.name.clear();  // the new file is in place
    return ok && SyncFolder(r.directory);
}

void AbandonReplacement(FileReplacement *replacement)
{
    const int cause = errno;
    if (!replacement->name.empty()) unlinkat(replacement->directory, replacement->name.c_str(), 0);
    if (replacement->fd >= 0) close(replacement->fd);
    if (replacement->directory >= 0) close(replacement->directory);
    delete replacement;
    errno = cause;
}
