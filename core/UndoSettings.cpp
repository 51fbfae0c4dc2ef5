// The limits of the kept runs, from the settings' [Undo] section. A room of its own: the
// settings file is saved through the run's writer, which keeps runs for undo.
#include <algorithm>

#include "core/IniFile.h"
#include "core/Undo.h"

namespace qv {

UndoPolicy UndoPolicy::FromSettings(const IniFile& settings) {
    UndoPolicy policy;
    policy.root = DefaultRoot();
    const int days = settings.ReadInteger(kSection, "KeepDays", 14);
    const int runs = settings.ReadInteger(kSection, "KeepRuns", 1000);
    const int megabytes = settings.ReadInteger(kSection, "KeepMB", 2048);
    policy.keepDays = std::max(days, 0);
    policy.keepRuns = static_cast<std::size_t>(std::max(runs, 1));
    policy.keepBytes = static_cast<std::uint64_t>(std::max(megabytes, 0)) << 20;
    return policy;
}

}  // namespace qv
