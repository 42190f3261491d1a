// SPDX-License-Identifier: MIT
// Scratch directories, files and WAV bytes in the library's tests, and a process
// without a sound server.
#pragma once

#include <cstdint>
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
#endif
