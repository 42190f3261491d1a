// SPDX-License-Identifier: MIT
#include "file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The file a save replaces: path itself, or what the link at path points to.
std::string ResolveTarget(const char *path)
{
    struct stat info;
    // lstat describes the link itself; stat would follow it, and S_ISLNK could never hold.
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char *real = realpath(path, nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

// "tone.wav" gives ".", "/tone.wav" gives "/" and "/a/tone.wav" gives "/a".
std::string DirectoryOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a file that did not exist in directory; the process's umask applies.
int CreateTemporary(const std::string &directory, std::string &name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + "/.quelmo_wav." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL turns a taken name into EEXIST, the one error that tries the next number; any
        // other ends the loop with errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data, so the next round goes on from the first byte not
        // yet written.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Gives the new file the permissions of the file it replaces.
void KeepPermissions(int fd, const std::string &target)
{
    struct stat old;
    // Unlike open, fchmod ignores the umask, so the old bits arrive exactly; without an old file
    // the new one keeps 0666 less the umask.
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

bool WriteFileReplacing(const char *path, const uint8_t *data, size_t size)
{
    const std::string target = ResolveTarget(path);
    // The temporary file shares the target's folder because rename cannot cross file systems.
    const std::string directory = DirectoryOf(target);
    std::string temporary;
    const int fd = CreateTemporary(directory, temporary);
    if (fd < 0) return false;

    KeepPermissions(fd, target);
    // The data is synced before the rename, so a crash cannot leave the target's name on unwritten
    // contents.
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    // close stands first so that it runs even when writing failed.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, which the caller reads.
        const int cause = errno;
        unlink(temporary.c_str());
        errno = cause;
        return false;
    }
    // The rename is an entry in the folder, which needs its own sync to outlast a crash.
    SyncDirectory(directory);
    return true;
}
