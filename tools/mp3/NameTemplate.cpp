// Template matching against file and folder names, and word capitalisation.
#include "tools/mp3/NameTemplate.h"

#include <vector>

#include "core/CodePage.h"

namespace qv {
namespace {

// The field whose name code (always '%' and one character) starts at pos; nullptr: none.
const TagFieldInfo* CodeAt(std::string_view s, std::size_t pos) {
    // The length test comes first, so a lone '%' at the end of the text is no code and nothing is
    // read past the end. A '%' pair that FieldByNameCode does not know also gives nullptr, and
    // callers then treat it as plain text.
    return pos + 1 < s.size() && s[pos] == '%' ? FieldByNameCode(s.substr(pos, 2)) : nullptr;
}

// Start of the last character (a whole UTF-8 sequence in UTF-8 mode).
std::size_t LastCharStart(std::string_view s) {
    // Walks from the front, because characters may take several bytes and the last byte alone does
    // not tell where its character begins. Empty text gives 0.
    std::size_t pos = 0, last = 0;
    while (pos < s.size()) {
        last = pos;
        pos += CharLength(s, pos);
    }
    return last;
}

// Dropping from an empty string does nothing, so a name shorter than the template's outer text
// simply runs out.
void DropFirstChar(std::string& s) {
    if (!s.empty())
        s.erase(0, CharLength(s, 0));
}

void DropLastChar(std::string& s) {
    if (!s.empty())
        s.erase(LastCharStart(s));
}

}  // namespace

NameFields MatchNameTemplate(std::string_view name, std::string_view templ) {
    NameFields fields;
    const auto field = [&fields](FieldId id) -> std::optional<std::string>& {
        return fields[static_cast<std::size_t>(id)];
    };
    std::string n(name), t(templ);

    // Leading and trailing text of the template stand for as many characters of the name,
    // whatever those are.
    while (!t.empty() && !CodeAt(t, 0)) {
        // Both sides lose one character, not one byte: "xx%2" against "ééTitle" in UTF-8 removes
        // two bytes from the template and four from the name, leaving "Title".
        DropFirstChar(t);
        DropFirstChar(n);
    }
    // The template now is empty or starts with a code, so trimming stops at that code at the
    // latest. The size test keeps the unsigned subtraction from wrapping.
    while (!t.empty() && !(t.size() >= 2 && CodeAt(t, t.size() - 2))) {
        DropLastChar(t);
        DropLastChar(n);
    }
    if (t.empty())
        return fields;
    // A lone code takes the whole remaining name, even an empty one. The matching loop below would
    // leave the field unset for an empty name.
    if (t.size() == 2) {
        field(CodeAt(t, 0)->id) = n;
        return fields;
    }

    // The first code has no text before it and each stored separator is followed by a code, so
    // there are always fewer separators than codes. "%1%2 - %3" gives three codes and the single
    // separator " - ".
    std::vector<FieldId> codes;
    std::vector<std::string> separators;
    std::string pending;
    for (std::size_t pos = 0; pos < t.size();) {
        if (const TagFieldInfo* code = CodeAt(t, pos)) {
            if (!pending.empty())
                separators.push_back(std::move(pending));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next separator.
            pending.clear();
            codes.push_back(code->id);
            pos += 2;
        } else {
            const std::size_t len = CharLength(t, pos);
            pending.append(t, pos, len);
            pos += len;
        }
    }

    // Code i is paired with separator i; the code after the last separator takes the rest.
    std::size_t i = 0;
    // With "%1 - %2", the name "A - " sets the artist to "A" and then runs out, so the title stays
    // unset rather than becoming empty.
    while (!n.empty()) {
        if (i == separators.size()) {
            field(codes[i]) = n;
            break;
        }
        // The leftmost occurrence wins: "%1 - %2 - %3" cuts "A - B - C - D" into "A", "B" and the
        // rest, "C - D".
        const std::size_t at = n.find(separators[i]);
        if (at == std::string::npos)
            break;
        // A separator at position 0 stores an empty value, and a code that appears twice keeps its
        // later match.
        field(codes[i]) = n.substr(0, at);
        n.erase(0, at + separators[i].size());
        ++i;
    }
    return fields;
}

void MatchNameTemplate(std::string_view name, std::string_view templ, std::string& artist,
                       std::string& title, std::string& album, std::string& year,
                       std::string& track, std::string& comment) {
    // The order must agree with NameCodeFields(), whose index picks the pointer, and that table
    // must not outgrow these six entries.
    std::string* const byCode[] = {&artist, &title, &album, &year, &track, &comment};
    NameFields fields = MatchNameTemplate(name, templ);
    for (std::size_t code = 0; code < NameCodeFields().size(); ++code)
        if (auto& part = fields[static_cast<std::size_t>(NameCodeFields()[code])])
            *byCode[code] = std::move(*part);
}

std::bitset<kFieldCount> TemplateFields(std::string_view templ) {
    std::bitset<kFieldCount> used;
    // Advances by one byte, so the code in "%%5" is still found after the first '%'. A field
    // reported here may still get no value from matching, for instance when its separator is
    // missing from the name.
    for (std::size_t pos = 0; pos + 1 < templ.size(); ++pos)
        if (const TagFieldInfo* code = CodeAt(templ, pos))
            used[static_cast<std::size_t>(code->id)] = true;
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
        // Decides about the next character. Digits have no case, so "2pac" becomes "2Pac", while
        // the apostrophe is excluded to keep "o'neil" as "O'neil".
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
    // The left spellings are those CapitalizeWords produces, hence "Ac/Dc" with a capital after
    // the slash. Each must equal the whole text, so "Abba Gold" is left alone.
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
    // compare shortens its range for text under three characters, so short names are harmless
    // here. The space is part of the prefix, and "Dj" alone stays as it is.
    if (field == TagField::Artist && out.compare(0, 3, "Dj ") == 0)
        out[1] = 'J';
    return out;
}

// Capitalisation has to run first because the exceptions match its result: the title "SOS" becomes
// "Sos" and then "SOS" again.
std::string CapitalizeField(TagField field, std::string_view text) {
    return ApplyCapitalizationExceptions(field, CapitalizeWords(text));
}

}  // namespace qv
