// The program's text rules: which code page the bytes of a text belong to, and how
// letter case, case-insensitive comparison and conversions work in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

enum class CodePage { Utf8, Cp1252 };

// The code page every text operation below uses. Chosen once at start (see ChooseCodePage).
CodePage CurrentCodePage();
void SetCodePage(CodePage cp);

// The locale's character set: UTF-8 gives Utf8, anything else Cp1252.
CodePage CodePageFromLocale();
// "utf-8"/"utf8" or "cp1252"/"windows-1252" (letter case ignored); nullopt for anything else.
std::optional<CodePage> ParseCodePage(std::string_view name);
const char* CodePageName(CodePage cp);

// Sets the code page for this process: an explicit name (command line) wins, then a
// setting, then the locale. Calls setlocale(LC_ALL, "") first. Returns what was chosen.
CodePage ChooseCodePage(std::string_view settingValue, std::string_view overrideValue = {});

// Number of bytes of the character starting at pos (1 for cp1252 and for invalid UTF-8).
std::size_t CharLength(std::string_view text, std::size_t pos);

// Whether the needle.size() bytes of text at pos equal needle, letter case ignored.
// In UTF-8 only characters of equal byte length pair up, so positions stay byte positions.
bool SameTextAt(std::string_view text, std::size_t pos, std::string_view needle);
// First position >= from where needle matches ignoring case; npos when none.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0);
inline bool ContainsText(std::string_view text, std::string_view needle) {
    return FindText(text, needle) != std::string_view::npos;
}
// Compares two texts ignoring letter case, for sorting: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == 0;
}
// A key for sorting many texts: comparing two keys byte by byte gives the order of
// CompareText on the texts, and equal keys mean texts equal but for letter case.
std::string CompareKey(std::string_view text);
// Appends the key of text to key (many keys in one buffer, without an allocation each).
void AppendCompareKey(std::string& key, std::string_view text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Whether upper- or lower-casing changes the character that starts at pos.
bool HasCaseAt(std::string_view text, std::size_t pos);
// Upper/lower case of the single character at pos (its bytes), for word-by-word rules.
std::string UpperChar(std::string_view text, std::size_t pos);
std::string LowerChar(std::string_view text, std::size_t pos);

// Conversions between the current code page and other encodings. Characters that the
// target lacks become '?'. Invalid UTF-8 input bytes also become '?' when decoding.
std::string ToUtf8(std::string_view text);
// Whether the bytes are well-formed UTF-8 (whatever the code page in use).
bool IsUtf8(std::string_view bytes);
std::string FromUtf8(std::string_view utf8);
// Windows-1252 text, whatever the code page in use, in the current code page.
std::string FromCp1252(std::string_view cp1252);
std::string ToLatin1(std::string_view text);
std::string FromLatin1(std::string_view latin1);
std::u16string ToUtf16(std::string_view text);
// UTF-8 bytes as UTF-16, whatever the code page in use (data read from files).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);
// Text written in the code page from, in the current code page. Nothing is lost: a byte
// sequence that from cannot decode, and a character that the current code page lacks, stay
// as the bytes they were.
std::string FromCodePage(std::string_view text, CodePage from);
// Whether every character of text exists in ISO-8859-1.
bool FitsLatin1(std::string_view text);
// The character with Unicode number cp in the current code page ("?" when it has none).
std::string CharFromCodePoint(char32_t cp);

// Restores the previous code page when it goes out of scope (tests, tools).
class CodePageScope {
  public:
    explicit CodePageScope(CodePage cp) : saved_(CurrentCodePage()) { SetCodePage(cp); }
    ~CodePageScope() { SetCodePage(saved_); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

  private:
    CodePage saved_;
};

}  // namespace qv
