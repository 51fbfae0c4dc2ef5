// `quorvane-cli tags`: what the MP3 reader sees in each file, one JSON object per line.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "core/FileOps.h"
#include "core/StrToInt.h"
#include "tools/mp3/MPEGaudio.h"
#include "tools/mp3/TagFormat.h"

namespace qv::cli {
namespace {

// The fields in the order `tags` has always printed them, which scripts and the format in
// the command-line guide rely on. A field of the table missing here follows them, in table
// order, so a new row of the table shows without a change here.
constexpr std::array kId3v1Order{FieldId::Title,   FieldId::Artist, FieldId::Album, FieldId::Year,
                                 FieldId::Comment, FieldId::Track,  FieldId::Genre};
constexpr std::array kId3v2Order{FieldId::Title,     FieldId::Artist,   FieldId::Album,
                                 FieldId::Track,     FieldId::Year,     FieldId::Genre,
                                 FieldId::Comment,   FieldId::Composer, FieldId::EncodedBy,
                                 FieldId::Copyright, FieldId::URL};

// Calls each(field) for every field the format holds, in the order above.
template <std::size_t N, typename Each>
void ForEachField(const std::array<FieldId, N>& order, const TagFormat& format, Each each) {
    for (FieldId id : order)
        if (format.Holds(id))
            each(FieldInfo(id));
    for (const TagFieldInfo& f : TagFields())
        if (format.Holds(f.id) && std::find(order.begin(), order.end(), f.id) == order.end())
            each(f);
}

// A text frame may hold several values; its key in the plural gives their list.
bool HasValueList(const TagFieldInfo& f) {
    return (f.kind == FieldKind::Text || f.kind == FieldKind::Genre) && f.id3v23[0] == 'T';
}

// The field's value as its key shows it: the track as a number (0 for none), any other
// field as text.
void FieldValue(JsonObject& o, const TagFieldInfo& f, const TagFormat& format) {
    const std::string text = format.Read(f.id);
    if (f.kind == FieldKind::NumberWithTotal)
        o.Number(f.jsonKey, text.empty() ? 0 : StrToInt(text));
    else
        o.Text(f.jsonKey, text);
}

void Describe(const std::string& path, TMPEGaudio& mpeg, JsonLines& out) {
    JsonObject o(out);
    o.Path("path", path);
    o.Number("file_length", mpeg.FileLength());
    {
        const TID3v1& t = mpeg.ID3v1();
        const Id3v1Format format(mpeg.ID3v1());
        JsonObject v1 = o.Object("id3v1");
        v1.Bool("exists", t.Exists());
        v1.Number("version", t.VersionID());
        ForEachField(kId3v1Order, format, [&](const TagFieldInfo& f) {
            if (f.kind == FieldKind::Genre)  // the byte the genre's name comes from
                v1.Number("genre_id", t.GenreID());
            FieldValue(v1, f, format);
        });
    }
    {
        const TID3v2& t = mpeg.ID3v2();
        const Id3v2Format format(mpeg.ID3v2());
        JsonObject v2 = o.Object("id3v2");
        v2.Bool("exists", t.Exists());
        v2.Number("version", t.VersionID());
        v2.Number("size", t.Size());
        // A text beside the list of its values ("artist" and "artists").
        const auto list = [&v2, &t](std::string_view key, std::string_view frameId) {
            v2.TextList(std::string(key) + "s", t.Values(frameId));
        };
        ForEachField(kId3v2Order, format, [&](const TagFieldInfo& f) {
            if (f.id == FieldId::URL) {  // the language, no field of the table, before the link
                v2.Text("language", t.Language());
                list("language", "TLAN");
            }
            FieldValue(v2, f, format);
            if (HasValueList(f))
                list(f.jsonKey, f.id3v23);
        });
    }
    {
        const FrameInfo& f = mpeg.Frame();
        JsonObject fr = o.Object("frame");
        fr.Bool("found", f.Found);
        fr.Number("position", f.Position);
        fr.Number("size", f.Size);
        fr.Number("version_id", f.VersionID);
        fr.Number("layer_id", f.LayerID);
        fr.Number("bitrate", mpeg.BitRate());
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

void AddTagsCommand(CLI::App& app, Context& ctx) {
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* sub = app.add_subcommand("tags", "Print what the MP3 reader sees in each file");
    sub->add_option("FILE", *files, "MP3 files")->required();
    sub->callback([files, &ctx] {
        TMPEGaudio mpeg;
        JsonLines out(stdout);
        for (const std::string& path : *files) {
            // A folder, a device or a missing path reads as a file without tags; it is
            // named as one that could not be read. Only a failed read asks what the path is.
            // The tags of a file without a confirmed frame (a tag alone, a cut-off MP3)
            // are shown too: this command shows what the file holds.
            const bool read = mpeg.ReadFromFile(path, TagsWithoutFrame::Kept);
            struct stat st {};
            const bool file = read || (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
            if (!file)
                mpeg.ResetData();
            Describe(path, mpeg, out);
            if (!file || (!read && FileSizeOf(path) < 0)) {
                std::cerr << "Cannot open file " << path << ".\n";
                ctx.Exit(ExitStatus::SomeFailed);
            }
            out.EndLine();
        }
        out.Flush();
    });
}

// The constructor runs during static initialisation and receives the name and the function, so
// nothing here calls AddTagsCommand directly.
const CommandRegistrar registrar{"tags", AddTagsCommand};

}  // namespace
}  // namespace qv::cli
