// SPDX-License-Identifier: MIT
// The four exports on Windows, with no sound output: saves replacing and failing, names
// in the system code page, causes in GetLastError(), and the DLL's exports bound by
// ordinal. (What the saves hold, compare_saves.sh checks.)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quelmo_wav.h"
#include "test_files.h"
#include "made_tones.h"

namespace fs = std::filesystem;

namespace {

using SaveFunction = int32_t(QUELMO_WAV_CALL *)(const char *, double, double, double);
using PlayFunction = int32_t(QUELMO_WAV_CALL *)(double, double, double);

class Exports : public testing::Test {
protected:
    ScratchDir dir_;
};

TEST_F(Exports, SaveReplacesAnExistingFile)
{
    const std::string path = dir_.Path("old.wav");
    WriteFile(path, std::string(300000, 'x'));
    ASSERT_EQ(SaveSinWav(path.c_str(), 440, 1.0, 0.4), -1);
    EXPECT_EQ(ReadFile(path), *SteadyImage(440, 1.0, 0.4));
    EXPECT_EQ(dir_.Listing(), std::set<std::string>{"old.wav"});
}

TEST_F(Exports, FileNameIsInTheSystemCodePage)
{
    const char name[] = "t\xF6n.wav";  // an o with two dots in the Western code pages
    wchar_t wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH), 0);
    // Joined as bytes: std::filesystem would take the name for UTF-8.
    const std::string path = dir_.Path("") + name;
    ASSERT_EQ(SaveSinWav(path.c_str(), 440, 0.5, 0.4), -1);
    EXPECT_EQ(ReadFile(path), *SteadyImage(440, 0.5, 0.4));
    EXPECT_TRUE(fs::exists(fs::path(dir_.Path("")) / wide));
}

// Opens path so that it can be neither written, renamed nor replaced until closed.
class HeldOpen {
public:
    explicit HeldOpen(const std::string &path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen() { CloseHandle(handle_); }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST_F(Exports, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    WriteFile(dir_.Path("old.wav"), "keep");
    fs::create_directories(dir_.Path("folder/inside"));
    const struct {
        const char *name;
        DWORD cause;
    } cases[] = {
        {"missing\\tone.wav", ERROR_PATH_NOT_FOUND},
        {"folder", ERROR_ACCESS_DENIED},  // a directory is not replaced
        {"old.wav", ERROR_ACCESS_DENIED},  // held open by another handle
        {"bad<name>.wav", ERROR_INVALID_NAME},
    };
    const HeldOpen old(dir_.Path("old.wav"));
    ASSERT_TRUE(old.Held());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (SaveFunction save : {SaveSinWav, SaveAttSinWav}) {
            SetLastError(0);
            EXPECT_EQ(save(dir_.Path(c.name).c_str(), 440, 0.5, 0.4), 0);
            EXPECT_EQ(GetLastError(), c.cause);
        }
    }
    EXPECT_EQ(dir_.Listing(), (std::set<std::string>{"old.wav", "folder", "folder\\inside"}));
    EXPECT_EQ(ReadFile(dir_.Path("old.wav")), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_directory(dir_.Path("folder/inside")));
}

TEST_F(Exports, ReadOnlyFileIsRefusedBeforeTheToneIsMade)
{
    const std::string path = dir_.Path("read-only.wav");
    WriteFile(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // An image of 4 GiB, were it made: more than a 32-bit process can have.
    const double Len = 48695;
    for (SaveFunction save : {SaveSinWav, SaveAttSinWav}) {
        SetLastError(0);
        EXPECT_EQ(save(path.c_str(), 440, Len, 0.4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadFile(path), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the scratch folder's removal
    EXPECT_EQ(dir_.Listing(), std::set<std::string>{"read-only.wav"});
}

// A temporary file that a writer holds open is its; one that nothing holds is left of a
// save that was killed, and the first save into its folder removes it.
TEST_F(Exports, SaveRemovesTemporaryFilesNoWriterHolds)
{
    for (const char *name : {".quelmo_wav.1.0.tmp", ".quelmo_wav.1.1.tmp", ".quelmo_wav.2.0.tmp", ".quelmo_wav.x.tmp"})
        WriteFile(dir_.Path(name), "left");
    // As a writer holds its new file: sharing no right to delete it.
    const HANDLE writer = CreateFileA(dir_.Path(".quelmo_wav.2.0.tmp").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SaveSinWav(dir_.Path("tone.wav").c_str(), 440, 0.1, 0.4), -1);
    CloseHandle(writer);
    EXPECT_EQ(dir_.Listing(), (std::set<std::string>{".quelmo_wav.2.0.tmp", ".quelmo_wav.x.tmp", "tone.wav"}));
}

TEST_F(Exports, RefusalsLeaveTheirCauseInGetLastError)
{
    const std::string path = dir_.Path("tone.wav");
    const struct {
        const char *name;
        int32_t (*call)(const std::string &path);
        DWORD cause;
    } calls[] = {
        {"save without a name", [](const std::string &) { return SaveSinWav(nullptr, 440, 1.0, 0.4); },
         ERROR_INVALID_PARAMETER},
        {"save of a negative length",
         [](const std::string &p) { return SaveAttSinWav(p.c_str(), 440, -1.0, 0.4); }, ERROR_INVALID_PARAMETER},
        {"play of a length too long", [](const std::string &) { return PlayAttSinWav(440, 1e6, 0.4); },
         ERROR_INVALID_PARAMETER},
        {"play without a sound output", [](const std::string &) { return PlaySinWav(440, 1.0, 0.4); },
         ERROR_DEVICE_NOT_CONNECTED},
        {"play once without a sound output", [](const std::string &) { return PlayAttSinWav(440, 1.0, 0.4); },
         ERROR_DEVICE_NOT_CONNECTED},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(c.call(path), 0);
        EXPECT_EQ(GetLastError(), c.cause);
    }
    // Saves work all the same, and a stop is harmless.
    EXPECT_EQ(SaveSinWav(path.c_str(), 440, 1.0, 0.4), -1);
    EXPECT_NE(PlaySinWav(0.0, 1.0, 0.4), 0);
    EXPECT_EQ(dir_.Listing(), std::set<std::string>{"tone.wav"});
}

// The tone that SaveSinWav(name, Freq, 0.2, 0.4) writes.
Bytes SavedTone(double Freq)
{
    return *SteadyImage(Freq, 0.2, 0.4);
}

// A program's worker threads saving one file at once: none is turned away while
// another's new file, just put in place, is still open, and the file is in the end one
// of their tones, whole.
TEST_F(Exports, ThreadsSavingOneFileAllSucceed)
{
    const std::string path = dir_.Path("tone.wav");
    constexpr int Threads = 4, Saves = 100;
    std::vector<Bytes> tones;
    for (int t = 0; t < Threads; ++t) tones.push_back(SavedTone(400.0 + t));
    std::atomic<int> failed{0};
    std::atomic<DWORD> cause{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < Saves; ++k) {
                if (SaveSinWav(path.c_str(), 400.0 + t, 0.2, 0.4) == -1) continue;
                cause = GetLastError();
                ++failed;
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(failed, 0) << "the last failed with error " << cause;
    EXPECT_NE(std::find(tones.begin(), tones.end(), ReadFile(path)), tones.end());
    EXPECT_EQ(dir_.Listing(), std::set<std::string>{"tone.wav"});
}

// Two programs saving one file at once: this one, and save_loop beside it.
TEST_F(Exports, ProcessesSavingOneFileAllSucceed)
{
    const std::string path = dir_.Path("tone.wav");
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::string loop = (fs::path(self).parent_path() / "save_loop.exe").string();
    std::string command = "\"" + loop + "\" \"" + path + "\" 100";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION other{};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &other))
        << GetLastError();
    int failed = 0;
    for (int k = 0; k < 100; ++k) failed += SaveSinWav(path.c_str(), 440, 3.0, 0.4) != -1;
    ASSERT_EQ(WaitForSingleObject(other.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD otherFailed = 1;
    GetExitCodeProcess(other.hProcess, &otherFailed);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(otherFailed, 0u) << "save_loop's save failed";
    EXPECT_EQ(ReadFile(path), *SteadyImage(440, 3.0, 0.4));
    EXPECT_EQ(dir_.Listing(), std::set<std::string>{"tone.wav"});
}

// An export found by GetProcAddress as the function it is.
template <typename Function>
Function Cast(FARPROC found)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The DLL as a program in another language binds it: loaded at run time, each export
// found by its ordinal.
TEST_F(Exports, EachExportIsFoundByItsOrdinal)
{
    const HMODULE dll = LoadLibraryA("quelmo_wav.dll");
    ASSERT_NE(dll, nullptr) << GetLastError();
    const char *names[] = {"SaveAttSinWav", "PlayAttSinWav", "SaveSinWav", "PlaySinWav"};
    FARPROC byOrdinal[4];
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        SCOPED_TRACE(ordinal);
        byOrdinal[ordinal - 1] = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
        ASSERT_NE(byOrdinal[ordinal - 1], nullptr);
        EXPECT_EQ(byOrdinal[ordinal - 1], GetProcAddress(dll, names[ordinal - 1]));
    }
    const auto saveAtt = Cast<SaveFunction>(byOrdinal[0]);
    const auto playAtt = Cast<PlayFunction>(byOrdinal[1]);
    const auto save = Cast<SaveFunction>(byOrdinal[2]);
    const auto play = Cast<PlayFunction>(byOrdinal[3]);

    // Ordinal 1 saves the decaying tone of the length given, ordinal 3 the steady one
    // of the fitted length: each the image this process makes of the same tone.
    const double ASharp = 466.1637615180899;
    ASSERT_EQ(saveAtt(dir_.Path("1.wav").c_str(), ASharp, 1.0, 0.4), -1);
    EXPECT_EQ(ReadFile(dir_.Path("1.wav")), *DecayingImage(ASharp, 1.0, 0.4));
    ASSERT_EQ(save(dir_.Path("3.wav").c_str(), ASharp, 1.0, 0.4), -1);
    EXPECT_EQ(ReadFile(dir_.Path("3.wav")), *SteadyImage(ASharp, 1.0, 0.4));

    // Ordinals 2 and 4 play: with no output they fail for want of it, and stop harmlessly.
    // Looking for an output (the audio client's COM objects, then waveOut) can outlast a
    // play's wait on a busy machine: such a play fails as timed out, and is tried again.
    for (const PlayFunction p : {playAtt, play}) {
        for (int tries = 0; tries < 10; ++tries) {
            SetLastError(0);
            EXPECT_EQ(p(ASharp, 1.0, 0.4), 0);
            if (GetLastError() != ERROR_TIMEOUT) break;
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_NE(p(0.0, 1.0, 0.4), 0);
    }
    // Freed, the DLL stays loaded: its player's thread runs its code until the process ends.
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(GetModuleHandleA("quelmo_wav.dll"), dll);
}

}  // namespace
