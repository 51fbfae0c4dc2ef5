// Lines that hold names and texts safely: what a name or a title holds (tabs, line breaks,
// control characters) is written with escapes that keep it within one field of one line and
// never reach a terminal as a command, and read back.
#include "core/LineEscape.h"

#include <algorithm>

#include "core/CodePage.h"

namespace qv {
namespace {

// The characters AppendLineEscaped writes as "\xHH": the control characters a terminal
// would act on, and DEL.
bool WrittenAsHex(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f;
}

// Whether text[i] starts a C1 control character (U+0080 to U+009F, the bytes C2 80 to C2 9F) of
// UTF-8 text: terminals act on those as on ESC and its sequences (U+009B is CSI). In cp1252 the
// same bytes are printable characters (€, ‚, ƒ...), so there (unless anyCodePage) there are none.
bool C1At(std::string_view text, std::size_t i, bool anyCodePage = false) {
    return (anyCodePage || CurrentCodePage() == CodePage::Utf8) && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

bool HoldsC1(std::string_view text) {
    for (std::size_t at = text.find('\xC2'); at != std::string_view::npos;
         at = text.find('\xC2', at + 1)) {
        if (C1At(text, at))
            return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte that the two hexadecimal digits at text[at] give; nothing when there are none.
std::optional<char> HexEscape(std::string_view text, std::size_t at) {
    const int high = at + 1 < text.size() ? HexDigit(text[at]) : -1;
    const int low = high < 0 ? -1 : HexDigit(text[at + 1]);
    if (low < 0)
        return std::nullopt;
    return static_cast<char>(high * 16 + low);
}

}  // namespace

void AppendLineEscaped(std::string& out, std::string_view text) {
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != '\x7f';
    };
    if (std::all_of(text.begin(), text.end(), plain) && !HoldsC1(text)) {
        out += text;  // the usual text, with nothing to escape
        return;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto hex = [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (C1At(text, i)) {
                    hex(c);
                    hex(text[++i]);
                } else if (WrittenAsHex(c)) {
                    hex(c);
                } else {
                    out += c;
                }
        }
    }
}

std::string LineShown(std::string_view text) {
    const bool plain = std::none_of(text.begin(), text.end(), WrittenAsHex) &&
                       text.find_first_of("\t\n\r") == std::string_view::npos && !HoldsC1(text);
    if (plain)
        return std::string(text);
    std::string line;
    AppendLineEscaped(line, text);
    return line;
}

std::optional<std::string> ReadLineEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                const std::optional<char> c = HexEscape(text, i + 1);
                if (!c)
                    return std::nullopt;
                i += 2;
                if (WrittenAsHex(*c)) {
                    out += *c;
                    break;
                }
                // A C1 control, written as its two bytes.
                const std::optional<char> second =
                    text.substr(i + 1, 2) == "\\x" ? HexEscape(text, i + 3) : std::nullopt;
                const char pair[] = {*c, second.value_or('\0')};
                if (!second || !C1At(std::string_view(pair, 2), 0, true))
                    return std::nullopt;
                out.append(pair, 2);
                i += 4;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace qv
