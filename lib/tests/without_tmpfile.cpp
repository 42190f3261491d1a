// SPDX-License-Identifier: MIT
// Linked into a test program, makes every file system look like one without unnamed
// files: open with O_TMPFILE fails as it does there, so saves take their other way.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

// open and open64 are one function on 64-bit systems.
int OpenWithoutTmpfile(const char *path, int flags, va_list rest)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Open = int (*)(const char *, int, ...);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenWithoutTmpfile(path, flags, rest);
    va_end(rest);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenWithoutTmpfile(path, flags, rest);
    va_end(rest);
    return fd;
}
