// SPDX-License-Identifier: MIT
// Windows: the new file is written under a temporary name beside the target, flushed to
// the disk, then renamed over the target through its own handle. That handle, open
// from creation to rename and sharing no right to delete, is the writer's lock: a save
// that is killed leaves at most a temporary file nothing holds open, which the first
// save of a later process into the same folder removes. Paths are 8-bit strings in the
// code page of the system's -A functions. Causes of failure are left in GetLastError().
#include "files/file_writer.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/temporary_name.h"

struct FileReplacement {
    std::string target;
    std::string temporary;  // the new file, beside the target
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

std::mutex MoveLock;  // held while a new file is moved into place, until it is closed

// The target's directory as a prefix of its path: up to its last separator (or the
// drive's colon), nothing for a name in the current directory.
std::string DirectoryPrefix(const std::string &path)
{
    const auto end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Removes the temporary files in the folder of prefix that no writer holds open, the
// first time this process saves there: a file another handle holds without sharing
// the right to delete is not deleted.
void RemoveStaleTemporaries(const std::string &prefix)
{
    static std::mutex lock;
    static std::set<std::string> cleaned;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(prefix.empty() ? "." : prefix.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!cleaned.insert(full).second) return;
    }
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((prefix + ".quelmo_wav.*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(found.cFileName))
            DeleteFileA((prefix + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Creates a file that did not exist, under a fresh temporary name beside target, open
// for writing and renaming, and shared with no one.
HANDLE CreateTemporary(const std::string &target, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = DirectoryPrefix(target) + TemporaryName(GetCurrentProcessId());
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const DWORD chunk = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : DWORD{1} << 30;
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

// What renames a file over target, replacing it: target's full path in the system's
// own form (\??\C:\..., \??\UNC\server\...). Empty if there is none.
std::vector<char> RenameOverInfo(const std::string &target)
{
    const int wide = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring path(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, &path[0], wide);
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), length, &full[0], nullptr));
    std::wstring name;
    if (full.rfind(L"\\\\?\\", 0) == 0) name = L"\\??\\" + full.substr(4);
    else if (full.rfind(L"\\\\", 0) == 0) name = L"\\??\\UNC\\" + full.substr(2);
    else name = L"\\??\\" + full;

    const size_t bytes = name.size() * sizeof(WCHAR);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, name.data(), bytes);
    return buffer;
}

// Renames the open file over target. While another handle has the target open (another
// process's save that has just put its own file there, or a reader), the system refuses with a sharing violation or access denied: that is waited out, for a
// second at most, before the save fails with it.
bool RenameOver(HANDLE file, const std::string &target)
{
    constexpr DWORD Patience = 1000, Pause = 2;  // milliseconds
    std::vector<char> info = RenameOverInfo(target);
    if (info.empty()) return false;
    const DWORD start = GetTickCount();
    while (!SetFileInformationByHandle(file, FileRenameInfo, info.data(), static_cast<DWORD>(info.size()))) {
        const DWORD cause = GetLastError();
        if ((cause != ERROR_SHARING_VIOLATION && cause != ERROR_ACCESS_DENIED) || GetTickCount() - start >= Patience)
            return false;
        Sleep(Pause);
    }
    return true;
}

}  // namespace

OwnedReplacement BeginReplacing(const char *path)
{
    if (*path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // A directory and a read-only file are not replaced; the system would refuse the
    // rename only at the end.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    RemoveStaleTemporaries(DirectoryPrefix(path));
    OwnedReplacement replacement(new FileReplacement{path, "", INVALID_HANDLE_VALUE});
    replacement->file = CreateTemporary(replacement->target, replacement->temporary);
    if (replacement->file == INVALID_HANDLE_VALUE) return nullptr;
    return replacement;
}

bool CommitReplacement(OwnedReplacement replacement, const uint8_t *data, size_t size)
{
    FileReplacement &r = *replacement;
    if (!WriteAll(r.file, data, size) || !FlushFileBuffers(r.file)) return false;
    // The threads of this process put their files in place one at a time, each letting
    // go of its own before the next moves over it: they never meet each other's handle.
    const std::lock_guard<std::mutex> moving(MoveLock);
    if (!RenameOver(r.file, r.target)) return false;
    r.temporary.clear();  // the new file is in place, under the target's name
    // The rename, to the disk; the new file is in place whether or not this succeeds.
    const bool flushed = FlushFileBuffers(r.file);
    const DWORD cause = GetLastError();
    CloseHandle(r.file);
    r.file = INVALID_HANDLE_VALUE;
    SetLastError(cause);
    return flushed;
}

void AbandonReplacement(FileReplacement *replacement)
{
    const DWORD cause = GetLastError();
    if (replacement->file != INVALID_HANDLE_VALUE) CloseHandle(replacement->file);
    if (!replacement->temporary.empty()) DeleteFileA(replacement->temporary.c_str());
    delete replacement;
    SetLastError(cause);
}
