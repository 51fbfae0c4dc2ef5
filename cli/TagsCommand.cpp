// `quorvane-cli tags`: what the MP3 reader sees in each file, one JSON object per line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "core/CodePage.h"
#include "core/FileOps.h"
#include "tools/mp3/MPEGaudio.h"

namespace qv::cli {
namespace {

// The command's output, written through a raw pointer: each value first makes room for
// its longest form, so that its bytes go in without a check or a call each.
class OutBuffer {
  public:
    // Returns where the next byte goes, with at least count bytes free behind it. The pointer
    // holds only until the next call that has to grow the buffer. Nothing counts as written until
    // Advance is told where the writing ended.
    char* Room(std::size_t count) {
        if (capacity_ - size_ < count)
            Grow(count);
        return data_.get() + size_;
    }
    // end must point into the block that the last Room returned, since the size is worked out from
    // the start of the current data.
    void Advance(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    std::size_t Size() const { return size_; }
    // Only the size is reset. The block stays allocated, so later lines reuse it without growing
    // again.
    void WriteTo(std::FILE* file) {
        std::fwrite(data_.get(), 1, size_, file);
        size_ = 0;
    }

  private:
    // At least doubles the block, or takes the exact need if that is more: with 1 byte used of 1
    // and 70 asked for, the new capacity is max(2, 71) = 71. Doubling keeps the copying rare as
    // lines get longer.
    void Grow(std::size_t count) {
        capacity_ = std::max(2 * capacity_, size_ + count);
        // The bytes are left uninitialized, as only the first size_ of them are ever written out.
        auto data = std::make_unique_for_overwrite<char[]>(capacity_);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

char* Copy(char* to, std::string_view from) {
    std::memcpy(to, from.data(), from.size());
    return to + from.size();
}

// A JSON object whose braces follow its lifetime: the constructor writes the opening one, the
// destructor the closing one. Parent and nested objects share one buffer, so a nested object must
// be destroyed before its parent writes another key. Copying is off because a second destructor
// would write a second closing brace.
class JsonObject {
  public:
    explicit JsonObject(OutBuffer& out) : out_(out) { out_.Advance(Copy(out_.Room(1), "{")); }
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
            String(key, ToUtf8(value));
    }
    void Number(std::string_view key, std::int64_t value) {
        // The longest value is the smallest one, -9223372036854775808, which takes exactly 20
        // characters, so to_chars cannot run out of room.
        constexpr std::size_t kDigits = 20;  // the sign and 19 digits
        char* p = Key(out_.Room(key.size() + kKeyExtra + kDigits), key);
        out_.Advance(std::to_chars(p, p + kDigits, value).ptr);
    }
    void Bool(std::string_view key, bool value) {
        char* p = Key(out_.Room(key.size() + kKeyExtra + 5), key);
        out_.Advance(Copy(p, value ? std::string_view("true") : std::string_view("false")));
    }
    // Writes the key and returns the nested object, built directly in the caller's variable, so no
    // copy is needed. The caller's scope decides where it closes.
    JsonObject Object(std::string_view key) {
        out_.Advance(Key(out_.Room(key.size() + kKeyExtra), key));
        return JsonObject(out_);
    }

  private:
    static constexpr std::size_t kKeyExtra = 4;  // comma, quotes and colon around a key

    // Writes the comma, if one is due, and the quoted key at p, and returns the position for the
    // value. The caller must have reserved the key's length plus kKeyExtra, because nothing is
    // checked here. The first key of an object gets no comma.
    char* Key(char* p, std::string_view key) {
        if (!first_)
            *p++ = ',';
        first_ = false;
        *p++ = '"';  // keys are plain ASCII names
        p = Copy(p, key);
        *p++ = '"';
        *p++ = ':';
        return p;
    }
    // Expects UTF-8 and escapes what JSON does not allow raw in a string. Room for the worst case
    // is reserved once, so the loop writes without checks.
    void String(std::string_view key, std::string_view utf8) {
        static const char* const kHex = "0123456789abcdef";
        // A byte takes at most six ("\u001f"), plus the two quotes.
        char* p = Key(out_.Room(key.size() + kKeyExtra + 6 * utf8.size() + 2), key);
        *p++ = '"';
        for (const char c : utf8) {
            // Made unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and up, compare
            // as large values and pass through unchanged instead of looking like control
            // characters.
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7F && c != '"' && c != '\\') {
                *p++ = c;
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
        out_.Advance(p);
    }

    OutBuffer& out_;
    bool first_ = true;
};

// Writes one file's result as a single JSON object without a line break. Each inner block ends the
// life of its nested object, which closes it before the next key of the outer object is written.
void Describe(const std::string& path, const TMPEGaudio& mpeg, OutBuffer& out) {
    JsonObject o(out);
    o.Text("path", path);
    o.Number("file_length", mpeg.FileLength());
    {
        const TID3v1& t = mpeg.ID3v1();
        JsonObject v1 = o.Object("id3v1");
        v1.Bool("exists", t.Exists());
        v1.Number("version", t.VersionID());
        v1.Text("title", t.Title());
        v1.Text("artist", t.Artist());
        v1.Text("album", t.Album());
        v1.Text("year", t.Year());
        v1.Text("comment", t.Comment());
        v1.Number("track", t.Track());
        v1.Number("genre_id", t.GenreID());
        v1.Text("genre", t.Genre());
    }
    {
        const TID3v2& t = mpeg.ID3v2();
        JsonObject v2 = o.Object("id3v2");
        v2.Bool("exists", t.Exists());
        v2.Number("version", t.VersionID());
        v2.Number("size", t.Size());
        v2.Text("title", t.Title());
        v2.Text("artist", t.Artist());
        v2.Text("album", t.Album());
        v2.Number("track", t.Track());
        v2.Text("year", t.Year());
        v2.Text("genre", t.Genre());
        v2.Text("comment", t.Comment());
        v2.Text("composer", t.Composer());
        v2.Text("encoder", t.Encoder());
        v2.Text("copyright", t.Copyright());
        v2.Text("language", t.Language());
        v2.Text("link", t.Link());
    }
    {
        const FrameInfo& f = mpeg.Frame();
        JsonObject fr = o.Object("frame");
        fr.Bool("found", f.Found);
        fr.Number("position", f.Position);
        fr.Number("size", f.Size);
        fr.Number("version_id", f.VersionID);
        fr.Number("layer_id", f.LayerID);
        fr.Number("bitrate", FrameBitRate(f));
        fr.Number("sample_rate", FrameSampleRate(f));
        fr.Number("mode_id", f.ModeID);
        fr.Bool("protection", f.ProtectionBit);
        fr.Bool("padding", f.PaddingBit);
        fr.Bool("copyright", f.CopyrightBit);
        fr.Bool("original", f.OriginalBit);
        fr.Bool("xing", f.Xing);
    }
    {
        const VBRData& v = mpeg.VBR();
        JsonObject vbr = o.Object("vbr");
        vbr.Bool("found", v.Found);
        // Exactly four characters are taken, so the ID needs no terminator. Without a VBR header
        // the key is still written, with an empty text.
        vbr.Text("id", v.Found ? std::string_view(v.ID, 4) : std::string_view());
        vbr.Number("frames", v.Frames);
        vbr.Number("bytes", v.Bytes);
        vbr.Number("scale", v.Scale);
        vbr.Text("vendor", v.VendorID);
    }
    o.Text("vendor_id", mpeg.VendorID());
    o.Number("encoder_id", mpeg.EncoderID());
    o.Text("encoder", mpeg.Encoder());
}

}  // namespace

void AddTagsCommand(CLI::App& app, Context& ctx) {
    // Shared with the callback because the parser fills the list only after this function has
    // returned.
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = app.add_subcommand("tags", "Print what the MP3 reader sees in each file");
    sub->add_option("FILE", *files, "MP3 files")->required();
    sub->callback([files, &ctx] {
        // One reader and one buffer serve all the files, so Describe must run before the next
        // ReadFromFile replaces what the reader holds.
        TMPEGaudio mpeg;
        OutBuffer out;
        for (const std::string& path : *files) {
            const bool read = mpeg.ReadFromFile(path);
            Describe(path, mpeg, out);
            out.Advance(Copy(out.Room(1), "\n"));
            // A failed read alone is not reported here: the message also needs the file's size to
            // be unobtainable. Either way the file has its line of output, and the loop goes on
            // with the next one.
            if (!read && FileSizeOf(path) < 0) {
                std::cerr << "Cannot open file " << path << ".\n";
                ctx.exitCode = 4;
            }
            // Tested between files, so whole lines are written, in blocks of more than 64 KiB.
            if (out.Size() > (1 << 16))
                out.WriteTo(stdout);
        }
        out.WriteTo(stdout);
        std::fflush(stdout);
    });
}

}  // namespace qv::cli
