// Test fixtures: real MP3 files encoded by lame from sox tones, made in a temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

// Whether sox and lame can be run.
bool CanEncodeMp3();

// Encodes a two-second sine tone of the given sampling rate and channel count with the
// given lame options into dir/name; returns the path (throws when encoding fails).
std::filesystem::path EncodeMp3(const std::filesystem::path& dir, const std::string& name,
                                int sampleRate, int channels, const std::string& lameOptions,
                                double seconds = 2.0);

}  // namespace qv::test
