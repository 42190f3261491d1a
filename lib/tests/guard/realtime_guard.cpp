// SPDX-License-Identifier: MIT
// Preloaded (LD_PRELOAD) into a process that uses libquelmo_wav: counts every call that
// the library's own code makes, on a thread running under real-time scheduling
// (SCHED_FIFO or SCHED_RR), to a lock, a wait, a sleep or the allocator. A call counts
// as the library's where its caller is the library's code, or the C++ runtime's code
// called from the library's (a condition variable's wait, a thread's sleep). At the
// process's end the counts go to the file that QUELMO_GUARD_REPORT names, one "name
// count" a line; "fed" counts the library's calls on such threads to its outputs'
// feeding functions (PipeWire's pw_stream_dequeue_buffer, PulseAudio's pa_stream_write),
// so that a report of no waits also shows that real-time threads were watched at all.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// Interposes on locks, waits, sleeps and the allocator, and passes each call on after Note has
// judged it. Start runs at load and records where the library's and the C++ runtime's code lies;
// until it has found the library, Note counts nothing. Each interposer hands Note its own return
// address, which is checked against those ranges, then against the thread's scheduling policy. The
// counts are shared by all threads, and Report writes them out at exit. Allocation goes straight
// to these __libc_ entry points, because looking up the next malloc with dlsym could itself
// allocate and recurse.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

// Indexes both Names and counts, so a new entry needs its name at the same position in Names.
// CallCount stays last, since it sizes both arrays.
enum Call {
    MutexLock, MutexTrylock, MutexTimedlock, CondWait, CondTimedwait, CondClockwait, SemWait, SemTimedwait,
    Nanosleep, ClockNanosleep, Usleep, Sleep, Malloc, Calloc, Realloc, Free, AlignedAlloc, PosixMemalign,
    New, NewArray, Delete, DeleteArray, Fed, CallCount
};
const char *const Names[CallCount] = {
    "pthread_mutex_lock", "pthread_mutex_trylock", "pthread_mutex_timedlock", "pthread_cond_wait",
    "pthread_cond_timedwait", "pthread_cond_clockwait", "sem_wait", "sem_timedwait", "nanosleep",
    "clock_nanosleep", "usleep", "sleep", "malloc", "calloc", "realloc", "free", "aligned_alloc",
    "posix_memalign", "operator new", "operator new[]", "operator delete", "operator delete[]", "fed",
};

// Zero before any constructor runs, so an interposer called early in loading finds them usable.
std::atomic<unsigned long> counts[CallCount];

// A half-open span of addresses; the default, 0 to 0, holds no address, so an object that was not
// found matches no caller.
struct Range {
    uintptr_t begin = 0, end = 0;
    bool Holds(const void *address) const
    {
        const auto at = reinterpret_cast<uintptr_t>(address);
        return at >= begin && at < end;
    }
};
Range library, runtime;  // libquelmo_wav's code, and the C++ runtime's
// Set by FindCode during Start and only read afterwards, like the two ranges, which is why none of
// them needs a lock.
bool found = false;

// Per thread, so that one thread at work in the guard does not hide another thread's calls.
__thread bool inside = false;  // the guard's own work on this thread: not counted

// Called by dl_iterate_phdr once for each loaded object; returning 0 keeps the walk going, so both
// objects can be found in one pass.
int FindCode(dl_phdr_info *info, size_t, void *)
{
    Range *range = nullptr;
    if (std::strstr(info->dlpi_name, "libquelmo_wav")) range = &library;
    if (std::strstr(info->dlpi_name, "libstdc++")) range = &runtime;
    if (!range) return 0;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[k];
        // Code lies in loadable segments with the execute flag; data segments cannot hold a return
        // address.
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        // p_vaddr is relative to the load address: with dlpi_addr 0x7f0000000000, p_vaddr 0x2000
        // and p_memsz 0x5000, the range runs from 0x7f0000002000 up to but not including
        // 0x7f0000007000.
        range->begin = info->dlpi_addr + segment.p_vaddr;
        range->end = range->begin + segment.p_memsz;
    }
    if (range == &library) found = true;
    return 0;
}

bool RealTime()
{
    // The kernel may report the reset-on-fork flag within the policy, so it is masked off before
    // comparing. A failed call gives -1, which still matches neither policy after masking and
    // counts as not real-time.
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Whether the library's code made this call (caller: the interposer's return address).
bool FromLibrary(const void *caller)
{
    if (library.Holds(caller)) return true;
    // A caller outside both ranges is settled here, without the cost of a stack walk.
    if (!runtime.Holds(caller)) return false;
    void *frames[8];
    const int depth = backtrace(frames, 8);
    // Frame 0 lies in the guard itself, so the search starts at 1. Eight frames leave room for the
    // guard, the interposer and a few runtime frames before the library's; a library frame deeper
    // than that is not seen.
    for (int k = 1; k < depth; ++k)
        if (library.Holds(frames[k])) return true;
    return false;
}

void Note(Call call, const void *caller)
{
    // The guard's own work may reach an interposer again, as when backtrace allocates; inside
    // makes that nested call return here instead of recursing or being counted.
    if (inside || !found) return;
    inside = true;
    // Ordered by cost: address comparisons first, then the scheduler query, and the possible stack
    // walk last. Most of the ordinary traffic through malloc and free should stop at the first
    // test.
    if ((library.Holds(caller) || runtime.Holds(caller)) && RealTime() && FromLibrary(caller))
        counts[call].fetch_add(1, std::memory_order_relaxed);
    inside = false;
}

// Finds the definition that follows this library in the lookup order, the one that would have run
// without the preload. Interposers keep the result in a function-local static, so the lookup is
// done on the first call.
template <typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A macro because the builtin must expand inside the interposer itself; in a helper function it
// could give an address in the guard rather than in the calling code.
#define CALLER __builtin_return_address(0)

__attribute__((constructor)) void Start()
{
    inside = true;
    void *warm[2];
    backtrace(warm, 2);  // loads the unwinder now, not on a real-time thread
    // Walked once, so the ranges cover objects already loaded at this point and not one opened
    // later.
    dl_iterate_phdr(FindCode, nullptr);
    inside = false;
}

__attribute__((destructor)) void Report()
{
    const char *path = std::getenv("QUELMO_GUARD_REPORT");
    // Without the variable the counts are dropped and no file is made.
    if (!path) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Long enough for each line: the longest name has 23 characters, and with a space, up to 20
    // digits, a newline and the terminator that makes 46.
    char line[96];
    // Tells a report of zeros because the library was never seen from one where it was watched and
    // made no such calls.
    if (!found) (void)!write(fd, line, std::snprintf(line, sizeof line, "library-not-found 1\n"));
    for (int k = 0; k < CallCount; ++k)
        (void)!write(fd, line, std::snprintf(line, sizeof line, "%s %lu\n", Names[k], counts[k].load()));
    close(fd);
}

// The throwing forms of operator new may not return null, so a failed allocation becomes bad_alloc
// here; the nothrow forms skip this and pass the null on.
void *Allocated(void *block)
{
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t *mutex)
{
    static const auto next = Next<int (*)(pthread_mutex_t *)>("pthread_mutex_lock");
    // Counted before the call is passed on, so an attempt counts whether it gets the lock at once,
    // blocks or fails.
    Note(MutexLock, CALLER);
    return next(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t *mutex)
{
    static const auto next = Next<int (*)(pthread_mutex_t *)>("pthread_mutex_trylock");
    // Counted although a trylock does not wait, under a name of its own so that a reader of the
    // report can tell it from a blocking lock.
    Note(MutexTrylock, CALLER);
    return next(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t *mutex, const timespec *until)
{
    static const auto next = Next<int (*)(pthread_mutex_t *, const timespec *)>("pthread_mutex_timedlock");
    Note(MutexTimedlock, CALLER);
    return next(mutex, until);
}

int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    static const auto next = Next<int (*)(pthread_cond_t *, pthread_mutex_t *)>("pthread_cond_wait");
    // A std::condition_variable wait arrives here from the C++ runtime, so its caller is in
    // runtime and FromLibrary has to walk the stack to find the library.
    Note(CondWait, CALLER);
    return next(cond, mutex);
}

int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex, const timespec *until)
{
    static const auto next =
        Next<int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *)>("pthread_cond_timedwait");
    Note(CondTimedwait, CALLER);
    return next(cond, mutex, until);
}

int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex, clockid_t clock, const timespec *until)
{
    static const auto next =
        Next<int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const timespec *)>("pthread_cond_clockwait");
    Note(CondClockwait, CALLER);
    return next(cond, mutex, clock, until);
}

int sem_wait(sem_t *semaphore)
{
    static const auto next = Next<int (*)(sem_t *)>("sem_wait");
    Note(SemWait, CALLER);
    return next(semaphore);
}

int sem_timedwait(sem_t *semaphore, const timespec *until)
{
    static const auto next = Next<int (*)(sem_t *, const timespec *)>("sem_timedwait");
    Note(SemTimedwait, CALLER);
    return next(semaphore, until);
}

int nanosleep(const timespec *duration, timespec *left)
{
    static const auto next = Next<int (*)(const timespec *, timespec *)>("nanosleep");
    Note(Nanosleep, CALLER);
    return next(duration, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec *until, timespec *left)
{
    static const auto next = Next<int (*)(clockid_t, int, const timespec *, timespec *)>("clock_nanosleep");
    Note(ClockNanosleep, CALLER);
    return next(clock, flags, until, left);
}

int usleep(useconds_t duration)
{
    static const auto next = Next<int (*)(useconds_t)>("usleep");
    Note(Usleep, CALLER);
    return next(duration);
}

unsigned sleep(unsigned seconds)
{
    static const auto next = Next<unsigned (*)(unsigned)>("sleep");
    Note(Sleep, CALLER);
    return next(seconds);
}

void *malloc(size_t size)
{
    Note(Malloc, CALLER);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    Note(Calloc, CALLER);
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size)
{
    Note(Realloc, CALLER);
    return __libc_realloc(block, size);
}

void free(void *block)
{
    // Null is counted like any other block, since the count is of calls and not of memory
    // released.
    Note(Free, CALLER);
    __libc_free(block);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    Note(AlignedAlloc, CALLER);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **block, size_t alignment, size_t size)
{
    Note(PosixMemalign, CALLER);
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : ENOMEM;
}

// The outputs' feeding calls.
struct pw_stream;
// Left incomplete: the guard just passes these pointers through, so it builds without PipeWire's
// or PulseAudio's headers.
struct pw_buffer;
pw_buffer *pw_stream_dequeue_buffer(pw_stream *stream)
{
    static const auto next = Next<pw_buffer *(*)(pw_stream *)>("pw_stream_dequeue_buffer");
    Note(Fed, CALLER);
    return next(stream);
}

struct pa_stream;
typedef void (*pa_free_cb_t)(void *);
// The name alone binds this to callers, as C linkage carries no parameter types; the parameters
// must therefore match PulseAudio's in number and passing, with its seek mode enumeration taken as
// int.
int pa_stream_write(pa_stream *stream, const void *data, size_t bytes, pa_free_cb_t done, int64_t offset, int seek)
{
    static const auto next =
        Next<int (*)(pa_stream *, const void *, size_t, pa_free_cb_t, int64_t, int)>("pa_stream_write");
    Note(Fed, CALLER);
    return next(stream, data, bytes, done, offset, seek);
}

}  // extern "C"

// Every variant of the C++ allocator, counted under four names.
void *operator new(size_t size) { Note(New, CALLER); return Allocated(__libc_malloc(size)); }
// The operators call __libc_malloc and not malloc, so one allocation is counted once, under the
// operator's name, and not again as malloc.
void *operator new[](size_t size) { Note(NewArray, CALLER); return Allocated(__libc_malloc(size)); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { Note(New, CALLER); return __libc_malloc(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { Note(NewArray, CALLER); return __libc_malloc(size); }
void *operator new(size_t size, std::align_val_t alignment)
{
    Note(New, CALLER);
    // The ordinary malloc does not promise alignments beyond the fundamental one, so the aligned
    // forms go through memalign.
    return Allocated(__libc_memalign(static_cast<size_t>(alignment), size));
}
void *operator new[](size_t size, std::align_val_t alignment)
{
    Note(NewArray, CALLER);
    return Allocated(__libc_memalign(static_cast<size_t>(alignment), size));
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    Note(New, CALLER);
    return __libc_memalign(static_cast<size_t>(alignment), size);
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    Note(NewArray, CALLER);
    return __libc_memalign(static_cast<size_t>(alignment), size);
}
// Each operator new above takes its block from __libc_malloc or __libc_memalign, and __libc_free
// releases either kind. The delete forms can therefore ignore their size and alignment arguments;
// changing the source of one new form means changing the matching deletes too.
void operator delete(void *block) noexcept { Note(Delete, CALLER); __libc_free(block); }
void operator delete[](void *block) noexcept { Note(DeleteArray, CALLER); __libc_free(block); }
void operator delete(void *block, size_t) noexcept { Note(Delete, CALLER); __libc_free(block); }
void operator delete[](void *block, size_t) noexcept { Note(DeleteArray, CALLER); __libc_free(block); }
void operator delete(void *block, std::align_val_t) noexcept { Note(Delete, CALLER); __libc_free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { Note(DeleteArray, CALLER); __libc_free(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { Note(Delete, CALLER); __libc_free(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { Note(DeleteArray, CALLER); __libc_free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { Note(Delete, CALLER); __libc_free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { Note(DeleteArray, CALLER); __libc_free(block); }
