// `quorvane-cli tags`: what the MP3 reader sees in each file, one JSON object per line.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "core/FileOps.h"
#include "tools/mp3/MPEGaudio.h"

namespace qv::cli {
namespace {

void Describe(const std::string& path, const TMPEGaudio& mpeg, JsonLines& out) {
    JsonObject o(out);
    o.Path("path", path);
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
        // A text field beside the list of its values ("artist" and "artists").
        const auto field = [&v2, &t](std::string_view key, std::string_view frameId,
                                     const std::string& text) {
            v2.Text(key, text);
            v2.TextList(std::string(key) + "s", t.Values(frameId));
        };
        field("title", "TIT2", t.Title());
        field("artist", "TPE1", t.Artist());
        field("album", "TALB", t.Album());
        v2.Number("track", t.Track());
        field("year", "TYER", t.Year());
        field("genre", "TCON", t.Genre());
        v2.Text("comment", t.Comment());
        field("composer", "TCOM", t.Composer());
        field("encoder", "TENC", t.Encoder());
        field("copyright", "TCOP", t.Copyright());
        field("language", "TLAN", t.Language());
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

const CommandRegistrar registrar{"tags", AddTagsCommand};

}  // namespace
}  // namespace qv::cli
