// Whole-file text reading and atomic writing. Files are read with plain POSIX calls in
// large blocks; a rewrite goes through AtomicFile.
#include "core/TextFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/AtomicFile.h"
#include "core/RunError.h"

namespace qv {
namespace {

// Reads the whole file; false when it cannot be opened or read.
bool ReadWhole(const std::filesystem::path& path, std::string& out) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    out.clear();
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    out.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return true;
}

}  // namespace

std::string LoadFileText(const std::filesystem::path& path, LineBreak* style) {
    std::string data;
    if (!ReadWhole(path, data))
        throw RunError::CannotOpen(path);
    if (const void* zero = std::memchr(data.data(), 0, data.size())) {
        data.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    }
    LineBreak found = LineBreak::Lf;
    bool seen = false;
    std::string text;
    text.reserve(data.size() + data.size() / 32 + 2);
    const char* p = data.data();
    const char* end = p + data.size();
    // The next CR and the next LF, each found by memchr and looked for again only once
    // passed: a file without CRs is searched for one once, not at every line.
    const auto find = [end](const char* from, char c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* nextCr = find(p, '\r');
    const char* nextLf = find(p, '\n');
    while (p < end) {
        if (nextCr < p)
            nextCr = find(p, '\r');
        if (nextLf < p)
            nextLf = find(p, '\n');
        const char* q = std::min(nextCr, nextLf);
        text.append(p, q);
        if (q == end) {
            text += "\r\n";  // the last line gets its break too
            break;
        }
        LineBreak here = *q == '\n' ? LineBreak::Lf : LineBreak::Cr;
        if (*q == '\r' && q + 1 < end && q[1] == '\n') {
            here = LineBreak::CrLf;
            ++q;
        }
        if (!seen) {
            found = here;
            seen = true;
        }
        text += "\r\n";
        p = q + 1;
    }
    if (style)
        *style = found;
    return text;
}

namespace {

// The text with CR LF breaks turned into the given style (no final break added).
std::string ApplyLineBreaks(std::string_view text, LineBreak style) {
    if (style == LineBreak::CrLf)
        return std::string(text);
    const char br = style == LineBreak::Lf ? '\n' : '\r';
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t crlf = text.find("\r\n", start);
        if (crlf == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, crlf - start));
        out += br;
        start = crlf + 2;
    }
}

// Replaces the file by the concatenation of parts, without joining them in memory first.
void ReplaceWith(const std::filesystem::path& path, std::initializer_list<std::string_view> parts) {
    AtomicFile file(path, TempNaming::Hidden);
    if (!file.IsOpen())
        throw RunError::CannotCreate(path);
    struct stat st {};
    const bool existed = ::stat(file.Target().c_str(), &st) == 0;
    for (std::string_view part : parts) {
        if (!WriteAll(file.Fd(), part))
            throw RunError::StreamWrite();
    }
    switch (file.Commit(existed ? &st : nullptr)) {
        case AtomicFile::Result::Ok:
            return;
        case AtomicFile::Result::WriteFailed:
            throw RunError::StreamWrite();
        case AtomicFile::Result::RenameFailed:
            throw RunError::CannotCreate(path);
    }
}

}  // namespace

void SaveFileText(const std::filesystem::path& path, std::string_view text, LineBreak style) {
    const std::string_view lineBreak = style == LineBreak::CrLf ? "\r\n"
                                       : style == LineBreak::Lf ? "\n"
                                                                : "\r";
    const bool endsWithBreak = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
    const std::string_view finalBreak = text.empty() || endsWithBreak ? "" : lineBreak;
    if (style == LineBreak::CrLf) {
        ReplaceWith(path, {text, finalBreak});  // the text is already in the file's style
    } else {
        ReplaceWith(path, {ApplyLineBreaks(text, style), finalBreak});
    }
}

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    ReplaceWith(path, {bytes});
}

bool HoldsZeroByte(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (std::memchr(buf, 0, static_cast<std::size_t>(n)))
            return true;
    }
}

}  // namespace qv
