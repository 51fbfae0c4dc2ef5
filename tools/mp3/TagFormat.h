// A tag format seen through the table of fields: which fields it holds, and each field read
// and written as text. The editor works on formats through this interface only (beyond
// what one format alone has, such as the ID3v1 genre byte), so another format is another
// class and another column of the table.
#pragma once

#include <string>

#include "tools/mp3/TagFields.h"

namespace qv {

class TID3v1;
class TID3v2;

class TagFormat {
  public:
    virtual ~TagFormat() = default;
    // The format's name, as the lines of a dry run show it ("ID3v2").
    virtual const char* Name() const = 0;
    // Whether the format has a place for the field (its column of the table).
    virtual bool Holds(FieldId id) const = 0;
    // Whether the file had this tag when it was read.
    virtual bool Exists() const = 0;
    // The field's text as the tag holds it: the track's number without its total, empty
    // for none; a genre by its name. Empty for a field the format does not hold.
    virtual std::string Read(FieldId id) const = 0;
    // Sets the field to its value in values, through the tag's own setters (which trim and
    // cut the texts as the format needs): the track as the low 8 bits of its number (0 when
    // empty; a text that is no number ends the run); ID3v1's genre as the genre byte of
    // values. A field the format does not hold is left alone.
    virtual void Write(FieldId id, const TagValues& values) = 0;
};

// The ID3v1 record of a TID3v1 object.
class Id3v1Format : public TagFormat {
  public:
    explicit Id3v1Format(TID3v1& tag) : tag_(tag) {}
    const char* Name() const override { return "ID3v1"; }
    bool Holds(FieldId id) const override { return FieldInfo(id).id3v1 != nullptr; }
    bool Exists() const override;
    std::string Read(FieldId id) const override;
    void Write(FieldId id, const TagValues& values) override;

  private:
    TID3v1& tag_;
};

// The fields of a TID3v2 object (its other frames are the object's own business).
class Id3v2Format : public TagFormat {
  public:
    explicit Id3v2Format(TID3v2& tag) : tag_(tag) {}
    const char* Name() const override { return "ID3v2"; }
    bool Holds(FieldId id) const override { return FieldInfo(id).id3v23 != nullptr; }
    bool Exists() const override;
    std::string Read(FieldId id) const override;
    void Write(FieldId id, const TagValues& values) override;

  private:
    TID3v2& tag_;
};

// Each field both formats hold, copied from one into the other as the source reads it
// (a genre by its name).
void CopyFields(const TagFormat& from, TagFormat& to);

}  // namespace qv
