// Template matching against file and folder names, and word capitalisation.
#include "tools/mp3/NameTemplate.h"

#include <vector>

#include "core/CodePage.h"

namespace qv {
namespace {

// Splits a name by a template of codes and literal text, and capitalises the words of tag values.
// MatchNameTemplate trims the literal ends off both strings, cuts the rest of the template into
// codes and separators, then consumes the name from the left with them. In the other half the
// exceptions must run after CapitalizeWords, because they are spelled the way it leaves a word.
// Both halves step by whole characters through the code page helpers.
bool IsCodeAt(std::string_view s, std::size_t pos) {
    return pos + 1 < s.size() && s[pos] == '%' && s[pos + 1] >= '1' && s[pos + 1] <= '6';
}

// Start of the last character (a whole UTF-8 sequence in UTF-8 mode).
std::size_t LastCharStart(std::string_view s) {
    // Walks from the front, since CharLength measures forward from the start of a character. An
    // empty string gives 0.
    std::size_t pos = 0, last = 0;
    while (pos < s.size()) {
        last = pos;
        pos += CharLength(s, pos);
    }
    return last;
}

void DropFirstChar(std::string& s) {
    if (!s.empty())
        s.erase(0, CharLength(s, 0));
}

void DropLastChar(std::string& s) {
    if (!s.empty())
        s.erase(LastCharStart(s));
}

}  // namespace

void MatchNameTemplate(std::string_view name, std::string_view templ, std::string& artist,
                       std::string& title, std::string& album, std::string& year,
                       std::string& track, std::string& comment) {
    // The order fixes the mapping of '1' to '6' onto index 0 to 5; only digits accepted by
    // IsCodeAt may be passed to the lambda below.
    std::string* const fields[6] = {&artist, &title, &album, &year, &track, &comment};
    const auto field = [&fields](char code) -> std::string& { return *fields[code - '1']; };
    std::string n(name), t(templ);

    // Leading and trailing text of the template stand for as many characters of the name,
    // whatever those are.
    while (!t.empty() && !IsCodeAt(t, 0)) {
        DropFirstChar(t);
        DropFirstChar(n);
    }
    // A template that is not empty here begins with a code, so this stops at that code at the
    // latest. "%2 [live]" loses seven characters, and "Song [live]" loses as many, leaving "Song".
    while (!t.empty() && !(t.size() >= 2 && IsCodeAt(t, t.size() - 2))) {
        DropLastChar(t);
        DropLastChar(n);
    }
    if (t.empty())
        return;
    // A lone code takes the whole name even when it is empty, whereas the loop at the end sets
    // nothing from an empty name.
    if (t.size() == 2) {
        field(t[1]) = n;
        return;
    }

    std::vector<char> codes;
    std::vector<std::string> separators;
    std::string pending;
    for (std::size_t pos = 0; pos < t.size();) {
        if (IsCodeAt(t, pos)) {
            // Adjacent codes add no separator: "%1%2 - %3" yields three codes and one separator,
            // so %1 pairs with " - ", %2 takes the rest and %3 is never filled.
            if (!pending.empty())
                separators.push_back(std::move(pending));
            // A moved-from string has an unspecified value, so it is emptied before being reused.
            pending.clear();
            codes.push_back(t[pos + 1]);
            pos += 2;
        } else {
            const std::size_t len = CharLength(t, pos);
            pending.append(t, pos, len);
            pos += len;
        }
    }

    // Code i is paired with separator i; the code after the last separator takes the rest.
    std::size_t i = 0;
    // A name used up by a separator ends the loop: "A - " against "%1 - %2" sets the artist and
    // leaves the title as it was.
    while (!n.empty()) {
        // The trimmed template starts and ends with a code, so there is at least one more code
        // than separators and this index is in range.
        if (i == separators.size()) {
            field(codes[i]) = n;
            break;
        }
        const std::size_t at = n.find(separators[i]);
        if (at == std::string::npos)
            break;
        field(codes[i]) = n.substr(0, at);
        n.erase(0, at + separators[i].size());
        ++i;
    }
}

std::array<bool, 6> TemplateCodes(std::string_view templ) {
    std::array<bool, 6> used{};
    // Advancing one byte at a time finds the "%5" inside "%%5".
    for (std::size_t pos = 0; pos + 1 < templ.size(); ++pos)
        if (IsCodeAt(templ, pos))
            used[templ[pos + 1] - '1'] = true;
    return used;
}

std::string CapitalizeWords(std::string_view text) {
    const std::string lower = LowerCase(text);
    std::string out;
    out.reserve(lower.size());
    bool startsWord = false;
    for (std::size_t pos = 0; pos < lower.size();) {
        const std::size_t len = CharLength(lower, pos);
        const std::string_view ch(lower.data() + pos, len);
        const std::string upper = UpperChar(lower, pos);
        out += (pos == 0 || (startsWord && upper != ch)) ? upper : std::string(ch);
        // Case is judged on the lowered text. A digit has none, so "2pac" becomes "2Pac", while
        // the apostrophe is excluded to keep "O'neil".
        startsWord = !HasCaseAt(lower, pos) && ch != "'";
        pos += len;
    }
    return out;
}

std::string ApplyCapitalizationExceptions(TagField field, std::string_view text) {
    struct Rule {
        TagField field;
        const char* from;
        const char* to;
    };
    // A rule must match the whole value, so "Abba Gold" stays as it is. No replacement equals
    // another rule's source, so the order of the rules does not matter.
    static constexpr Rule kRules[] = {
        {TagField::Title, "Sos", "SOS"},      {TagField::Artist, "Abba", "ABBA"},
        {TagField::Artist, "Him", "HIM"},     {TagField::Artist, "Rem", "REM"},
        {TagField::Artist, "Tlc", "TLC"},     {TagField::Artist, "Atc", "ATC"},
        {TagField::Artist, "Atb", "ATB"},     {TagField::Artist, "Len", "LEN"},
        {TagField::Artist, "Swv", "SWV"},     {TagField::Artist, "Acdc", "ACDC"},
        {TagField::Artist, "Ac/Dc", "AC/DC"}, {TagField::Artist, "Ac\\Dc", "AC\\DC"},
        {TagField::Album, "Sos", "SOS"}};
    std::string out(text);
    for (const Rule& rule : kRules)
        if (rule.field == field && out == rule.from)
            out = rule.to;
    // Unlike the table, this matches a prefix. A shorter string simply compares unequal, so index
    // 1 exists whenever it is written.
    if (field == TagField::Artist && out.compare(0, 3, "Dj ") == 0)
        out[1] = 'J';
    return out;
}

std::string CapitalizeField(TagField field, std::string_view text) {
    return ApplyCapitalizationExceptions(field, CapitalizeWords(text));
}

}  // namespace qv
