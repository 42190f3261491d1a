// SPDX-License-Identifier: MIT
// A save whose last step, syncing the folder so that the rename is on the disk, fails:
// the save fails with that error, though the new file is already in place. Linked into
// this program, fsync fails on folders while FailFolderSync says so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "quelmo_wav.h"
#include "test_files.h"
#include "made_tones.h"

namespace {
int FailFolderSync = 0;  // the error to give, or 0
}  // namespace

extern "C" int fsync(int fd)
{
    struct stat info;
    if (FailFolderSync && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = FailFolderSync;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

TEST(FolderSync, FailedFolderSyncFailsTheSaveWithTheNewFileInPlace)
{
    const ScratchDir dir;
    const std::string path = dir.Path("tone.wav");
    for (const int cause : {EIO, ENOSPC}) {
        SCOPED_TRACE(cause);
        WriteFile(path, "old");
        FailFolderSync = cause;
        errno = 0;
        EXPECT_EQ(SaveSinWav(path.c_str(), 440, 0.1, 0.4), 0);
        EXPECT_EQ(errno, cause);
        FailFolderSync = 0;
        EXPECT_EQ(ReadFile(path), *SteadyImage(440, 0.1, 0.4));
        EXPECT_EQ(dir.Listing(), std::set<std::string>{"tone.wav"});
    }
    // A file system that cannot sync folders (EINVAL) has nothing to sync.
    FailFolderSync = EINVAL;
    EXPECT_EQ(SaveSinWav(path.c_str(), 440, 0.1, 0.4), -1);
    FailFolderSync = 0;
}

}  // namespace
