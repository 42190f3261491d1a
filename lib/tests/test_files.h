// SPDX-License-Identifier: MIT
// Scratch directories, files and WAV bytes in the library's tests, a process without a
// sound server, and the checks of a scenario that runs in a process of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The little-endian unsigned field of size bytes at offset.
inline uint32_t FieldAt(const Bytes &bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = (value << 8) | bytes.at(offset + k);
    return value;
}

// The 16-bit little-endian samples of bytes, from offset on.
inline std::vector<int16_t> SamplesOf(const Bytes &bytes, size_t offset = 0)
{
    std::vector<int16_t> samples;
    for (size_t at = offset; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<int16_t>(FieldAt(bytes, at, 2)));
    return samples;
}

// The whole file, or nothing if it cannot be read.
inline Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A new empty directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            dir_ = std::filesystem::temp_directory_path() / ("quelmo_test." + std::to_string(random()));
            if (std::filesystem::create_directory(dir_)) return;
        }
        throw std::runtime_error("no scratch directory");
    }
    ~ScratchDir() { std::filesystem::remove_all(dir_); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // Every name in the directory and the folders below it, relative to the directory.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_))
            names.insert(entry.path().lexically_relative(dir_).string());
        return names;
    }

private:
    std::filesystem::path dir_;
};

#ifndef _WIN32
// No sound server to be found from this process on, its runtime folder being the empty
// one given: the player falls back on SDL's silent driver.
inline void WithoutSoundServer(const ScratchDir &runtime)
{
    setenv("XDG_RUNTIME_DIR", runtime.Path("").c_str(), 1);
    setenv("PULSE_SERVER", runtime.Path("no-server").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// How far the process's resident memory has risen since this was made, now and at its
// highest (Linux keeps the peak, which this sets back to the present as it is made).
class MemoryRise {
public:
    MemoryRise() : start_(StatusKiB("VmRSS:"))
    {
        std::ofstream clear("/proc/self/clear_refs");
        if (!(clear << "5" << std::flush)) throw std::runtime_error("the peak of memory cannot be reset");
    }
    long NowKiB() const { return StatusKiB("VmRSS:") - start_; }
    long PeakKiB() const { return StatusKiB("VmHWM:") - start_; }

private:
    // A field of /proc/self/status, in KiB.
    static long StatusKiB(const std::string &field)
    {
        std::ifstream status("/proc/self/status");
        std::string name;
        long kib = 0;
        while (status >> name) {
            if (name == field && status >> kib) return kib;
        }
        throw std::runtime_error("no " + field + " in /proc/self/status");
    }

    long start_;
};
#endif

// In a scenario's own process: says what failed on stderr, where the test shows it.
inline bool Check(bool ok, const char *what)
{
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

// Ends the scenario's process, with exit code 0 if every check held.
[[noreturn]] inline void Finish(bool ok)
{
    std::exit(ok ? 0 : 1);
}
