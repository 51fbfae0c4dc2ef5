// The JSON Lines buffer growing and going to its file, and text converted from the
// program's code page.
#include "cli/JsonWriter.h"

#include "core/CodePage.h"

namespace qv::cli {

void JsonLines::Grow(std::size_t count) {
    capacity_ = std::max(2 * capacity_, size_ + count);
    auto data = std::make_unique_for_overwrite<char[]>(capacity_);
    if (size_ > 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
}

void JsonLines::WriteOut() {
    std::fwrite(data_.get(), 1, size_, file_);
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

namespace {

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next >> 6) != 0x2)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are no UTF-8.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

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
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 15];
    }
    String(std::string(key) + "_hex", hex);
}

}  // namespace qv::cli
