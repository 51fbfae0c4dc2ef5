// Test fixtures: real MP3 files encoded by lame from sox tones, made in a temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qv::test {

// Whether sox and lame can be run.
bool CanEncodeMp3();

// Encodes a two-second sine tone of the given sampling rate and channel count with the
// given lame options into dir/name; returns the path (throws when encoding fails).
std::filesystem::path EncodeMp3(const std::filesystem::path& dir, const std::string& name,
                                int sampleRate, int channels, const std::string& lameOptions,
                                double seconds = 2.0);

// The output of a shell command.
std::string RunCommand(const std::string& command);

// A Python interpreter that has mutagen, the independent reader and writer of ID3v2 tags;
// empty when there is none.
const std::string& MutagenPython();

// Runs mutagen_peer.py (beside the MP3 sources) with the arguments; its output.
std::string MutagenPeer(const std::string& args);

// The frames mutagen sees in a file, keyed like "TIT2", "COMM::eng", "APIC:cover", and
// "version"; values in UTF-8.
std::map<std::string, std::string> MutagenDump(const std::filesystem::path& file);

}  // namespace qv::test
