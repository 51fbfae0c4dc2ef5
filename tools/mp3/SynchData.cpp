// Undoing the unsynchronisation of ID3v2 tags and frames.
#include "tools/mp3/SynchData.h"

namespace qv::synchdata {

std::string Resynchronise(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0)
            ++i;
    }
    return out;
}

}  // namespace qv::synchdata
