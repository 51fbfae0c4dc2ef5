/*
 * Loads a named file or standard input into memory under a byte limit, and turns the reason for a
 * refusal into a sentence. ReadBoundedFile opens first and inspects the open descriptor, so the
 * type and size belong to the very file being read. The limit is applied to the reported size and
 * again while reading. ProblemMessage has to be given the path and limit again, because
 * BoundedRead keeps neither.
 */
#include "core/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {

BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, bool nulAllowed) {
    BoundedRead read;
    const bool input = path == "-";
    // Opened without waiting: a pipe or a device named as a file must not hold us up.
    const int fd = input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
        read.problem =
            errno == ENOENT || errno == ENOTDIR ? FileProblem::Missing : FileProblem::Unreadable;
        return read;
    }
    // Drops what was read so far, so a failed result carries no partial bytes. Standard input
    // stays open because it was not opened here.
    const auto fail = [&](FileProblem problem) {
        if (!input)
            ::close(fd);
        read.bytes.clear();
        read.problem = problem;
        return read;
    };
    struct stat st {};
    if (!input) {
        if (::fstat(fd, &st) != 0)
            return fail(FileProblem::Unreadable);
        if (!S_ISREG(st.st_mode))
            return fail(FileProblem::NotRegular);
        if (static_cast<std::size_t>(st.st_size) > maxBytes)
            return fail(FileProblem::TooLarge);
        read.bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(FileProblem::Unreadable);
        if (n == 0)
            break;
        // Checked before appending, so the buffer never grows past maxBytes; exactly maxBytes
        // still passes.
        if (read.bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return fail(FileProblem::TooLarge);  // a file that grew, or an endless input
        read.bytes.append(block, static_cast<std::size_t>(n));
    }
    if (!input)
        ::close(fd);
    if (!nulAllowed && std::memchr(read.bytes.data(), '\0', read.bytes.size()))
        return fail(FileProblem::HoldsNul);
    return read;
}

std::string ProblemMessage(const std::string& what, const std::string& path, FileProblem problem,
                           std::size_t maxBytes) {
    std::string why;
    switch (problem) {
        case FileProblem::None:
            return {};
        case FileProblem::Missing:
            why = "there is no such file";
            break;
        case FileProblem::NotRegular:
            why = "it is a folder, a device or a pipe, not a file";
            break;
        case FileProblem::TooLarge:
            why = "it is larger than " + std::to_string(maxBytes >> 20) + " MB";
            break;
        case FileProblem::HoldsNul:
            why = "it holds a zero byte, which no text of it may";
            break;
        case FileProblem::Unreadable:
            why = std::string("it cannot be read");
            break;
    }
    return "Cannot use " + what + " " + path + ": " + why + ".";
}

}  // namespace qv
