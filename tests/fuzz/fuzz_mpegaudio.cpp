// The MPEG stream reader (with both tag readers) on any bytes as an MP3 file.
#include "tests/fuzz/FuzzInput.h"
#include "tools/mp3/MPEGaudio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::TMPEGaudio mpeg;
    mpeg.ReadFromFile(qv::fuzz::WriteScratch(data, size));
    return 0;
}
