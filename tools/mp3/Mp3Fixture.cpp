// MP3 fixtures made with sox and lame.
#include "tools/mp3/Mp3Fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace qv::test {

bool CanEncodeMp3() {
    static const bool can = std::system("command -v sox >/dev/null 2>&1") == 0 &&
                            std::system("command -v lame >/dev/null 2>&1") == 0;
    return can;
}

std::filesystem::path EncodeMp3(const std::filesystem::path& dir, const std::string& name,
                                int sampleRate, int channels, const std::string& lameOptions,
                                double seconds) {
    const std::filesystem::path wav = dir / (name + ".wav");
    const std::filesystem::path mp3 = dir / name;
    const std::string command = "sox -n -r " + std::to_string(sampleRate) + " -c " +
                                std::to_string(channels) + " '" + wav.string() + "' synth " +
                                std::to_string(seconds) + " sine 440 && lame --quiet " +
                                lameOptions + " '" + wav.string() + "' '" + mp3.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot encode " + name);
    std::filesystem::remove(wav);
    return mp3;
}

}  // namespace qv::test
