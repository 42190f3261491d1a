// SPDX-License-Identifier: MIT
// Windows: the new file is written under a temporary name beside the target, flushed to
// the disk, then moved over the target in one step (MoveFileExA). Paths are 8-bit
// strings in the code page of the system's -A functions. Causes of failure are left in
// GetLastError().
#include "files/file_writer.h"

#include <windows.h>

#include <string>

struct FileReplacement {
    std::string target;
    std::string temporary;  // the new file, beside the target
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// The target's directory as a prefix of its path: up to its last separator (or the
// drive's colon), nothing for a name in the current directory.
std::string DirectoryPrefix(const std::string &path)
{
    const auto end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Creates a file that did not exist, under a fresh temporary name beside target.
HANDLE CreateTemporary(const std::string &target, std::string &name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = DirectoryPrefix(target) + ".quelmo_wav." + std::to_string(GetCurrentProcessId()) + "." +
               std::to_string(counter++) + ".tmp";
        const HANDLE file =
            CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

}  // namespace

FileReplacement *BeginReplacing(const char *path)
{
    if (*path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // A directory is not replaced; the system would refuse the move only at the end.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto *replacement = new FileReplacement{path, "", INVALID_HANDLE_VALUE};
    replacement->file = CreateTemporary(replacement->target, replacement->temporary);
    if (replacement->file == INVALID_HANDLE_VALUE) {
        delete replacement;
        return nullptr;
    }
    return replacement;
}

bool CommitReplacement(FileReplacement *replacement, const uint8_t *data, size_t size)
{
    FileReplacement &r = *replacement;
    bool ok = WriteAll(r.file, data, size) && FlushFileBuffers(r.file);
    if (ok) {
        ok = CloseHandle(r.file);
        r.file = INVALID_HANDLE_VALUE;
    }
    ok = ok && MoveFileExA(r.temporary.c_str(), r.target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        const DWORD cause = GetLastError();
        AbandonReplacement(replacement);
        SetLastError(cause);
        return false;
    }
    delete replacement;
    return true;
}

void AbandonReplacement(FileReplacement *replacement)
{
    if (replacement->file != INVALID_HANDLE_VALUE) CloseHandle(replacement->file);
    DeleteFileA(replacement->temporary.c_str());
    delete replacement;
}
