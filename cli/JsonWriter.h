// JSON output of the command-line tools: one object per line (JSON Lines), written
// straight into a raw buffer that goes to the output file in large blocks.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// The lines written so far and not yet handed to the file. A writer first makes room
// for the longest form of what it writes, so that its bytes then go in through a raw
// pointer without a check or a call each.
class JsonLines {
  public:
    explicit JsonLines(std::FILE* file) : file_(file) {}
    JsonLines(const JsonLines&) = delete;
    JsonLines& operator=(const JsonLines&) = delete;

    // Ends the line of the object just written; once the waiting lines pass 64 KiB they
    // go to the file.
    void EndLine();
    // Hands every waiting line to the file and flushes it.
    void Flush();

    // Room for count more bytes, starting at the end of what is written.
    char* Room(std::size_t count) {
        if (capacity_ - size_ < count)
            Grow(count);
        return data_.get() + size_;
    }
    // Takes the bytes up to end (inside the last room made) as written.
    void Advance(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    static char* Copy(char* to, std::string_view from) {
        std::memcpy(to, from.data(), from.size());
        return to + from.size();
    }

  private:
    void Grow(std::size_t count);
    void WriteOut();

    std::FILE* file_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One JSON object written into the lines: "{" when made, "}" when it goes. Keys are plain
// ASCII names and are written as they are; members come in the order written. The writes
// are defined here so that they are compiled into the command that makes them, one call
// per value.
class JsonObject {
  public:
    explicit JsonObject(JsonLines& out) : out_(out) { out_.Advance(Copy(out_.Room(1), "{")); }
    ~JsonObject() { out_.Advance(Copy(out_.Room(1), "}")); }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    // Text of the program's code page, written as a UTF-8 JSON string.
    void Text(std::string_view key, std::string_view value) {
        // Plain ASCII, the usual case, is the same in every code page and in UTF-8.
        const bool ascii = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            String(key, value);
        else
            ConvertedText(key, value);
    }
    // Texts of the program's code page, written as an array of UTF-8 JSON strings.
    void TextList(std::string_view key, const std::vector<std::string>& values);
    // A file's path. Paths are bytes: one that is not valid UTF-8 is written as text (the
    // bytes it cannot show replaced) and also, exactly, as hexadecimal bytes in the member
    // key + "_hex", so that the file can be found again.
    void Path(std::string_view key, std::string_view path);
    void Number(std::string_view key, std::int64_t value) {
        constexpr std::size_t kDigits = 20;  // the sign and 19 digits
        char* p = Key(out_.Room(key.size() + kKeyExtra + kDigits), key);
        out_.Advance(std::to_chars(p, p + kDigits, value).ptr);
    }
    void Bool(std::string_view key, bool value) {
        char* p = Key(out_.Room(key.size() + kKeyExtra + 5), key);
        out_.Advance(Copy(p, value ? std::string_view("true") : std::string_view("false")));
    }
    // A member whose value is an object, open until the returned writer goes.
    JsonObject Object(std::string_view key) {
        out_.Advance(Key(out_.Room(key.size() + kKeyExtra), key));
        return JsonObject(out_);
    }

  private:
    static constexpr std::size_t kKeyExtra = 4;  // comma, quotes and colon around a key
    static char* Copy(char* to, std::string_view from) { return JsonLines::Copy(to, from); }

    char* Key(char* p, std::string_view key) {
        if (!first_)
            *p++ = ',';
        first_ = false;
        *p++ = '"';
        p = Copy(p, key);
        *p++ = '"';
        *p++ = ':';
        return p;
    }
    // Text that is not plain ASCII: converted to UTF-8 first.
    void ConvertedText(std::string_view key, std::string_view value);
    // A member whose value is the UTF-8 text utf8, escaped as JSON wants it. The control
    // characters are escaped, C1 (U+0080 to U+009F, bytes C2 80 to C2 9F) as well as C0, so
    // that no reader's terminal acts on them (U+009B is CSI). The text is UTF-8 whatever the
    // code page: Text converts cp1252 first, where the bytes 0x80 to 0x9F become the printable
    // characters they stand for there (0x80 is "\u20ac").
    void String(std::string_view key, std::string_view utf8) {
        // A byte takes at most six ("\u001f"), plus the two quotes.
        char* p = Key(out_.Room(key.size() + kKeyExtra + 6 * utf8.size() + 2), key);
        out_.Advance(Quoted(p, utf8));
    }
    // Writes utf8 quoted and escaped at p (room for 6 * utf8.size() + 2 bytes); the end.
    static char* Quoted(char* p, std::string_view utf8) {
        static const char* const kHex = "0123456789abcdef";
        *p++ = '"';
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7F && c != '"' && c != '\\' && u != 0xC2) {
                *p++ = c;
            } else if (u == 0xC2) {
                // C2 leads U+0080 to U+00BF; the C1 controls among them are escaped.
                const unsigned char next =
                    i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
                if (next >= 0x80 && next < 0xA0) {
                    p = Copy(p, "\\u00");
                    *p++ = kHex[next >> 4];
                    *p++ = kHex[next & 15];
                    ++i;
                } else {
                    *p++ = c;
                }
            } else if (c == '"' || c == '\\') {
                *p++ = '\\';
                *p++ = c;
            } else if (c == '\n') {
                p = Copy(p, "\\n");
            } else if (c == '\r') {
                p = Copy(p, "\\r");
            } else if (c == '\t') {
                p = Copy(p, "\\t");
            } else {
                p = Copy(p, "\\u00");
                *p++ = kHex[u >> 4];
                *p++ = kHex[u & 15];
            }
        }
        *p++ = '"';
        return p;
    }

    JsonLines& out_;
    bool first_ = true;
};

}  // namespace qv::cli
