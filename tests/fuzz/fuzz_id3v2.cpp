// The ID3v2 reader on any bytes as an MP3 file.
#include "tests/fuzz/FuzzInput.h"
#include "tools/mp3/ID3v2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::TID3v2 tag;
    tag.ReadFromFile(qv::fuzz::WriteScratch(data, size));
    return 0;
}
