// The JSON Lines buffer growing and going to its file, and text converted from the
// program's code page.
#include "cli/JsonWriter.h"

#include "core/CodePage.h"

namespace qv::cli {

void JsonLines::Grow(std::size_t count) {
    // Doubling keeps the total copying linear; the other operand covers the first call, when the
    // capacity is 0, and requests beyond the doubled size.
    capacity_ = std::max(2 * capacity_, size_ + count);
    auto data = std::make_unique_for_overwrite<char[]>(capacity_);
    if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_);
    // Frees the old block, so a pointer from an earlier Room must not be used after a later one.
    data_ = std::move(data);
}

void JsonLines::WriteOut() {
    std::fwrite(data_.get(), 1, size_, file_);
    // The capacity stays, so the next lines reuse the same block.
    size_ = 0;
}

void JsonLines::EndLine() {
    Advance(Copy(Room(1), "\n"));
    if (size_ > (1 << 16))
        WriteOut();
}

void JsonLines::Flush() {
    WriteOut();
    std::fflush(file_);
}

void JsonObject::ConvertedText(std::string_view key, std::string_view value) {
    String(key, ToUtf8(value));
}

void JsonObject::TextList(std::string_view key, const std::vector<std::string>& values) {
    out_.Advance(Copy(Key(out_.Room(key.size() + kKeyExtra + 1), key), "["));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string utf8 = ToUtf8(values[i]);
        // At worst six bytes per input byte, two quotes and a comma.
        char* p = out_.Room(6 * utf8.size() + 3);
        if (i > 0)
            *p++ = ',';
        out_.Advance(Quoted(p, utf8));
    }
    out_.Advance(Copy(out_.Room(1), "]"));
}

void JsonObject::Path(std::string_view key, std::string_view path) {
    if (IsUtf8(path)) {
        String(key, path);
        return;
    }
    Text(key, path);
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * path.size());
    for (const char c : path) {
        // High digit first: byte 0xE9 gives "e9". Without the cast, a signed char from 0x80 up
        // would give a negative index.
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 15];
    }
    String(std::string(key) + "_hex", hex);
}

}  // namespace qv::cli
