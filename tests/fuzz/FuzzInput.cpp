/*
 * Hands a fuzz input over as a file: the first call fixes one path for the process and registers
 * its removal, and each call overwrites the previous content.
 */
#include "tests/fuzz/FuzzInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv::fuzz {
namespace {

std::filesystem::path g_scratch;

void RemoveScratch() {
    std::error_code ec;
    std::filesystem::remove(g_scratch, ec);
}

}  // namespace

const std::filesystem::path& WriteScratch(const std::uint8_t* data, std::size_t size) {
    if (g_scratch.empty()) {
        // Memory-backed where there is such a folder: a million runs write a million files.
        const bool shm = std::filesystem::is_directory("/dev/shm");
        g_scratch =
            std::filesystem::path(shm ? "/dev/shm" : std::filesystem::temp_directory_path()) /
            ("qv-fuzz-" + std::to_string(::getpid()) + ".mp3");
        std::atexit(RemoveScratch);
    }
    const int fd = ::open(g_scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    // write may take fewer bytes than it was given, so the loop continues after those already
    // written; an empty input leaves an empty file.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return g_scratch;
}

}  // namespace qv::fuzz
