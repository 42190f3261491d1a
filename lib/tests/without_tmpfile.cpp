// SPDX-License-Identifier: MIT
// Linked into a test program, makes every file system look like one without unnamed
// files: open with O_TMPFILE fails as it does there, so saves take their other way.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int open(const char *path, int flags, ...)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    using Open = int (*)(const char *, int, ...);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

// The same function under its large-file name, which 32-bit builds call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));
