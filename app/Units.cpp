#include "app/Units.h"

namespace qv {

std::array<TUnitStart, kLastUnitTag + 1> Units = {{
    {},
    {"mp3editor", kNoDescription},
    {"CleanRepl", kNoDescription},
    {"html2text", kNoDescription},
    {"HTMLColor", kNoDescription},
    {"HTMLQView", kNoDescription},
    {"HTMLPassport", kNoDescription},
    {"", kNoDescription},
    {"Renamer", kNoDescription},
    {"Text2HTML", kNoDescription},
}};

}  // namespace qv
