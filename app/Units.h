// The registry of batch tools, indexed by the tag their buttons carry (1 to 9, 7 unused).
#pragma once

#include <array>
#include <string>

namespace qv {

struct TUnitStart {
    // Names the tool's section in the settings file and in the language file.
    std::string Id;
    // Shown as the tool button's hint; set from the language file's "Description" section.
    std::string Description;
};

constexpr int kLastUnitTag = 9;
constexpr const char* kNoDescription = "No description";

// Units[tag] for tag 1..9; Units[0] and Units[7] stay empty.
extern std::array<TUnitStart, kLastUnitTag + 1> Units;

}  // namespace qv
