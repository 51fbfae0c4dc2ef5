// The ID3v1 tag: the fixed 128-byte record at the very end of an MP3 file, in its
// ID3v1.0 and ID3v1.1 (track number) layouts, and the table of genre names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

namespace mp3io {
class Source;
}

// The genre names indexed by the genre byte (0 to 147), spelled as players show them.
extern const std::array<const char*, 148> ID3v1GenreNames;

// Reads, writes and removes the ID3v1 tag of one file. Texts are in the program's code
// page; on the disk they are ISO-8859-1 (UTF-8 mode converts both ways, Windows-1252
// mode keeps the bytes). File operations never throw: they report success as a bool.
class TID3v1 {
  public:
    TID3v1() { ResetData(); }

    void ResetData();
    bool ReadFromFile(const std::filesystem::path& fileName);
    // ReadFromFile on a file already open for reading (one open serves all readers).
    bool ReadFromSource(const mp3io::Source& file);
    bool RemoveFromFile(const std::filesystem::path& fileName);
    bool SaveToFile(const std::filesystem::path& fileName);
    // The 128-byte record SaveToFile writes.
    std::string Record() const;

    bool Exists() const { return exists_; }
    std::uint8_t VersionID() const { return versionID_; }
    const std::string& Title() const { return title_; }
    const std::string& Artist() const { return artist_; }
    const std::string& Album() const { return album_; }
    const std::string& Year() const { return year_; }
    const std::string& Comment() const { return comment_; }
    std::uint8_t Track() const { return track_; }
    std::uint8_t GenreID() const { return genreID_; }
    // The name of GenreID in ID3v1GenreNames; empty for 148 and above (255 = no genre).
    std::string Genre() const;

    // Trailing bytes 0 to 32 are dropped, then the text is cut to what fits 30 bytes on
    // the disk (4 for the year).
    void SetTitle(std::string_view text);
    void SetArtist(std::string_view text);
    void SetAlbum(std::string_view text);
    void SetYear(std::string_view text);
    void SetComment(std::string_view text);
    void SetTrack(std::uint8_t track) { track_ = track; }
    void SetGenreID(std::uint8_t id) { genreID_ = id; }

  private:
    bool exists_;
    std::uint8_t versionID_;
    std::string title_, artist_, album_, year_, comment_;
    std::uint8_t track_;
    std::uint8_t genreID_;
};

}  // namespace qv
