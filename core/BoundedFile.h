// Reading a small file that the user names (a settings file, a list of files): never
// waiting on a pipe or a device that is named as a file, never reading more than a sane
// amount, and saying plainly what is wrong with a file that cannot be used.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

enum class FileProblem { None, Missing, NotRegular, TooLarge, HoldsNul, Unreadable };

struct BoundedRead {
    std::string bytes;
    FileProblem problem = FileProblem::None;
};

// Reads the file at path whole when it is a regular file of at most maxBytes (and, unless
// nulAllowed, holds no zero byte); "-" reads standard input, up to maxBytes. Otherwise the
// bytes are empty and problem says why.
BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, bool nulAllowed);

// "Cannot use settings file X: it is a folder." and the like, for a problem other than None.
std::string ProblemMessage(const std::string& what, const std::string& path, FileProblem problem,
                           std::size_t maxBytes);

}  // namespace qv
