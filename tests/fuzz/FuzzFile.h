#pragma once
// The loaders under test read files, so each input is written to one scratch file per process
// (in memory where /dev/shm exists) and read back from there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace puffkin::fuzz {

inline std::string ScratchPath(const char* suffix) {
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return (dir / ("puffkin-fuzz-" + std::to_string(getpid()) + suffix)).string();
}

inline void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();  // a fuzzer that cannot write its input tests nothing
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace puffkin::fuzz
