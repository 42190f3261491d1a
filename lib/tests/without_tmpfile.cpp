// SPDX-License-Identifier: MIT
// Linked into a test program, makes every file system look like one without unnamed
// files: open and openat with O_TMPFILE fail as they do there, so saves take their
// other way.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

// The mode argument that follows flags, where flags ask for one.
mode_t ModeOf(int flags, va_list rest)
{
    return (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
}

bool Refused(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE) return false;
    errno = EOPNOTSUPP;
    return true;
}

}  // namespace

extern "C" int open(const char *path, int flags, ...)
{
    if (Refused(flags)) return -1;
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    using Open = int (*)(const char *, int, ...);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    if (Refused(flags)) return -1;
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    using OpenAt = int (*)(int, const char *, int, ...);
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    return real(folder, path, flags, mode);
}

// The same functions under their large-file names, which 32-bit builds call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));
extern "C" int openat64(int folder, const char *path, int flags, ...) __attribute__((alias("openat")));
