// Taking tag values from file and folder names by templates such as "%1 - %2", and the
// capitalisation of word initials with its exceptions for names written in capitals.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mp3/TagFields.h"

namespace qv {

// The part of a name each field of a template takes, by FieldId; none for a field whose
// code is absent or that matching did not reach.
using NameFields = std::array<std::optional<std::string>, kFieldCount>;

// Matches name against a template of the fields' name codes (the table's nameCode: "%1"
// artist, "%2" title, "%3" album, "%4" year, "%5" track, "%6" comment). Code i takes the
// text before separator i; when a separator does not occur in the rest of the name,
// matching stops there and nothing more is filled.
NameFields MatchNameTemplate(std::string_view name, std::string_view templ);
// The same, for the six fields of the codes in code order (NameCodeFields()): the fields
// whose codes are absent keep their values.
void MatchNameTemplate(std::string_view name, std::string_view templ, std::string& artist,
                       std::string& title, std::string& album, std::string& year,
                       std::string& track, std::string& comment);

// The fields whose codes stand anywhere in the template.
std::bitset<kFieldCount> TemplateFields(std::string_view templ);

// Lower-cases the text, then upper-cases its first character and every letter that
// follows a character without case other than the apostrophe.
std::string CapitalizeWords(std::string_view text);

// The exceptions applied after CapitalizeWords: names written in capitals ("ABBA",
// "AC/DC", "SOS") and the "DJ " prefix of artists.
std::string ApplyCapitalizationExceptions(TagField field, std::string_view text);
// CapitalizeWords followed by the exceptions of the field.
std::string CapitalizeField(TagField field, std::string_view text);

}  // namespace qv
