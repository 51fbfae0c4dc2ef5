// The playlist reader on any bytes as an .m3u file.
#include "tests/fuzz/FuzzInput.h"
#include "tools/mp3/Mp3Edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::ReadPlaylist(qv::fuzz::WriteScratch(data, size).string());
    return 0;
}
