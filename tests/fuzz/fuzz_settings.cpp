// The settings reader on any bytes as a settings file, and the reads a window makes of it.
#include "core/IniFile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::IniFile ini(qv::fuzz::WriteScratch(data, size));
    for (const char* section : {"main", "Exts", "CleanRepl", ""}) {
        for (const std::string& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    }
    return 0;
}
