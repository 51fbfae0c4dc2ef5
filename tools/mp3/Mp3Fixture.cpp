// MP3 fixtures made with sox and lame.
#include "tools/mp3/Mp3Fixture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qv::test {

// Shells out to external tools to make MP3 files and to read their tags back. EncodeMp3 chains sox
// and lame through an intermediate WAV file. The mutagen half picks an interpreter, runs the peer
// script with it, captures standard output and parses that into a map. Both tool probes sit in
// function-local statics, so their results hold for the whole process. Tests ask CanEncodeMp3
// first, since EncodeMp3 throws when its command fails.
bool CanEncodeMp3() {
    static const bool can = std::system("command -v sox >/dev/null 2>&1") == 0 &&
                            std::system("command -v lame >/dev/null 2>&1") == 0;
    return can;
}

std::filesystem::path EncodeMp3(const std::filesystem::path& dir, const std::string& name,
                                int sampleRate, int channels, const std::string& lameOptions,
                                double seconds) {
    // The name carries its own extension: "cbr.mp3" gives "cbr.mp3.wav" beside "cbr.mp3", so the
    // two files never collide.
    const std::filesystem::path wav = dir / (name + ".wav");
    const std::filesystem::path mp3 = dir / name;
    // The paths are single-quoted and must not contain that quote; the lame options stay unquoted
    // so that "-b 32" splits into two arguments. The && passes on a failure of sox as well as one
    // of lame.
    const std::string command = "sox -n -r " + std::to_string(sampleRate) + " -c " +
                                std::to_string(channels) + " '" + wav.string() + "' synth " +
                                std::to_string(seconds) + " sine 440 && lame --quiet " +
                                lameOptions + " '" + wav.string() + "' '" + mp3.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot encode " + name);
    std::filesystem::remove(wav);
    return mp3;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

const std::string& MutagenPython() {
    // The first candidate that can import the module wins, so the python3 found on the path is
    // preferred to the fixed one.
    static const std::string python = [] {
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            const std::string check =
                std::string(candidate) + " -c 'import mutagen' >/dev/null 2>&1";
            if (std::system(check.c_str()) == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return python;
}

std::string MutagenPeer(const std::string& args) {
    return RunCommand(MutagenPython() + " '" QV_MP3_SOURCE_DIR "/mutagen_peer.py' " + args);
}

namespace {

// Turns each pair of hex digits into a byte, so "54495432" becomes "TIT2". An odd last digit is
// ignored; std::stoi throws on a pair that does not start with a hex digit.
std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

}  // namespace

std::map<std::string, std::string> MutagenDump(const std::filesystem::path& file) {
    std::map<std::string, std::string> frames;
    const std::string out = MutagenPeer("dump '" + file.string() + "'");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string_view line(out.data() + start, end - start);
        const std::size_t eq = line.find('=');
        // Both sides are in hex, so an equals sign or newline inside a value cannot be taken for a
        // delimiter. Lines without the sign are skipped, and a repeated key keeps its last value.
        if (eq != std::string_view::npos)
            frames[Unhex(line.substr(0, eq))] = Unhex(line.substr(eq + 1));
        start = end + 1;
    }
    return frames;
}

}  // namespace qv::test
