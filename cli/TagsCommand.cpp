// `quorvane-cli tags`: what the MP3 reader sees in each file, one JSON object per line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "core/CodePage.h"
#include "core/FileOps.h"
#include "tools/mp3/MPEGaudio.h"

namespace qv::cli {
namespace {

class JsonObject {
  public:
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonObject() { out_ += '}'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    // Text of the program's code page, written as a UTF-8 JSON string.
    void Text(std::string_view key, std::string_view value) {
        Key(key);
        // Plain ASCII, the usual case, is the same in every code page and in UTF-8.
        const bool ascii = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        String(ascii ? value : std::string_view(ToUtf8(value)));
    }
    void Number(std::string_view key, std::int64_t value) {
        Key(key);
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void Bool(std::string_view key, bool value) {
        Key(key);
        out_.append(value ? std::string_view("true") : std::string_view("false"));
    }
    JsonObject Object(std::string_view key) {
        Key(key);
        return JsonObject(out_);
    }

  private:
    void Key(std::string_view key) {
        if (!first_)
            out_ += ',';
        first_ = false;
        out_ += '"';  // keys are plain ASCII names
        out_.append(key);
        out_.append("\":", 2);
    }
    void String(std::string_view utf8) {
        static const char* const kHex = "0123456789abcdef";
        out_ += '"';
        std::size_t plain = 0;  // start of the run of characters that need no escape
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7F && c != '"' && c != '\\')
                continue;
            out_.append(utf8, plain, i - plain);
            plain = i + 1;
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (c == '\n') {
                out_ += "\\n";
            } else if (c == '\r') {
                out_ += "\\r";
            } else if (c == '\t') {
                out_ += "\\t";
            } else {
                out_ += "\\u00";
                out_ += kHex[u >> 4];
                out_ += kHex[u & 15];
            }
        }
        out_.append(utf8, plain, utf8.size() - plain);
        out_ += '"';
    }

    std::string& out_;
    bool first_ = true;
};

void Describe(const std::string& path, const TMPEGaudio& mpeg, std::string& out) {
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
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = app.add_subcommand("tags", "Print what the MP3 reader sees in each file");
    sub->add_option("FILE", *files, "MP3 files")->required();
    sub->callback([files, &ctx] {
        TMPEGaudio mpeg;
        std::string out;
        for (const std::string& path : *files) {
            const bool read = mpeg.ReadFromFile(path);
            Describe(path, mpeg, out);
            out += '\n';
            if (!read && FileSizeOf(path) < 0) {
                std::cerr << "Cannot open file " << path << ".\n";
                ctx.exitCode = 4;
            }
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    });
}

}  // namespace qv::cli
