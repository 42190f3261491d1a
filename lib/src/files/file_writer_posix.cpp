// SPDX-License-Identifier: MIT
// The new file is written unnamed (O_TMPFILE) where the file system allows it and gets
// a temporary name only once complete and synced, just before it is renamed over the
// target; elsewhere it is written under that temporary name from the start. Either way
// a save that is killed leaves at most a temporary file, which later saves into the
// same directory remove once its writer no longer runs.
#include "files/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

struct FileReplacement {
    std::string target;     // the file to replace, links followed
    std::string directory;  // where it and the new file lie
    int fd = -1;            // the new file
    std::string name;       // the new file's temporary name; empty while it has none
};

namespace {

constexpr char TemporaryPrefix[] = ".quelmo_wav.";
constexpr char TemporarySuffix[] = ".tmp";
constexpr int MaxLinksFollowed = 40;  // as the kernel allows in one path

std::string DirectoryOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the links at path to the file they end at, which may not exist yet. Returns
// false with errno set if that file is one a save does not replace.
bool FollowToReplaceableFile(std::string &path)
{
    for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;  // a new file
        if (S_ISREG(info.st_mode)) return true;
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            errno = EEXIST;  // a device, FIFO or socket
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length < 0) return false;
        if (length == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string linked(link, static_cast<size_t>(length));
        path = linked.front() == '/' ? linked : DirectoryOf(path) + "/" + linked;
    }
    errno = ELOOP;
    return false;
}

std::string TemporaryName(const std::string &directory, pid_t pid, unsigned number)
{
    return directory + "/" + TemporaryPrefix + std::to_string(pid) + "." + std::to_string(number) +
           TemporarySuffix;
}

// The writer's process id in a temporary file's name, or 0 for any other name.
pid_t WriterOf(const char *name)
{
    const size_t prefix = sizeof TemporaryPrefix - 1;
    if (std::strncmp(name, TemporaryPrefix, prefix) != 0) return 0;
    const char *digits = name + prefix;
    long pid = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        pid = pid * 10 + (*digits - '0');
        if (pid > INT_MAX) return 0;
    }
    if (digits == name + prefix || *digits != '.') return 0;
    const char *number = digits + 1;
    const char *end = number;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == number || std::strcmp(end, TemporarySuffix) != 0) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files in directory that saves of processes which no longer
// run left behind.
void RemoveStaleTemporaries(const std::string &directory)
{
    DIR *dir = opendir(directory.c_str());
    if (!dir) return;
    while (const dirent *entry = readdir(dir)) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer > 0 && writer != getpid() && kill(writer, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Calls create with fresh temporary names in directory until one is not taken;
// create returns 0 or -1 with errno set. Leaves the name used in name.
template <typename Create>
bool CreateUnderTemporaryName(const std::string &directory, std::string &name, Create create)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(directory, getpid(), counter++);
        if (create(name.c_str()) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

// Opens the new file in directory: unnamed where the file system allows it, otherwise
// under a temporary name. The process's umask applies.
int OpenNewFile(const std::string &directory, std::string &name)
{
    const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // EISDIR: a kernel that predates O_TMPFILE.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    int named = -1;
    CreateUnderTemporaryName(directory, name, [&named](const char *path) {
        named = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return named < 0 ? -1 : 0;
    });
    return named;
}

// Gives the unnamed file fd a temporary name in directory.
bool NameUnnamedFile(int fd, const std::string &directory, std::string &name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return CreateUnderTemporaryName(directory, name, [&](const char *path) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
        // Without /proc, AT_EMPTY_PATH does the same where the process may use it.
        return errno == ENOENT ? linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) : -1;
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

// Gives the new file the permissions of the file it replaces.
void KeepPermissions(int fd, const std::string &target)
{
    struct stat old;
    if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
}

void SyncDirectory(const std::string &directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

FileReplacement *BeginReplacing(const char *path)
{
    if (*path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    auto *replacement = new FileReplacement{path, "", -1, ""};
    if (!FollowToReplaceableFile(replacement->target)) {
        delete replacement;
        return nullptr;
    }
    replacement->directory = DirectoryOf(replacement->target);
    RemoveStaleTemporaries(replacement->directory);
    replacement->fd = OpenNewFile(replacement->directory, replacement->name);
    if (replacement->fd < 0) {
        delete replacement;
        return nullptr;
    }
    KeepPermissions(replacement->fd, replacement->target);
    return replacement;
}

bool CommitReplacement(FileReplacement *replacement, const uint8_t *data, size_t size)
{
    FileReplacement &r = *replacement;
    const bool ok = WriteAll(r.fd, data, size) && fsync(r.fd) == 0 &&
                    (!r.name.empty() || NameUnnamedFile(r.fd, r.directory, r.name)) &&
                    rename(r.name.c_str(), r.target.c_str()) == 0;
    if (!ok) {
        const int cause = errno;
        AbandonReplacement(replacement);
        errno = cause;
        return false;
    }
    close(r.fd);  // the data is synced: closing cannot lose it
    SyncDirectory(r.directory);
    delete replacement;
    return true;
}

void AbandonReplacement(FileReplacement *replacement)
{
    if (replacement->fd >= 0) close(replacement->fd);
    if (!replacement->name.empty()) unlink(replacement->name.c_str());
    delete replacement;
}
