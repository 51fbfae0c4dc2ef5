#include "core/Converted.h"

#include "core/FileOps.h"
#include "core/RunError.h"

namespace qv {

void SaveInPlace(const std::string& path, std::string_view text, LineBreak style,
                 FileContext& ctx) {
    if (ctx.dryRun)
        ctx.output.push_back(path);
    else
        SaveFileText(path, text, style);
}

void SaveConverted(const std::string& path, std::string_view text, LineBreak style,
                   const ConvertedTarget& target, FileContext& ctx) {
    const std::string newPath = ChangeFileExt(path, target.extension);
    if (target.newFile) {
        // The result never goes over a file the user made read-only (the source itself when
        // it already has the new extension).
        if (FileExists(newPath) && IsReadOnly(newPath))
            throw RunError::CannotCreate(newPath);
        if (!ctx.dryRun) {
            SaveFileText(newPath, text, style);
            if (target.selectNewFile)
                ctx.ReplaceSelected(newPath);
        }
        ctx.output.push_back(newPath);
        return;
    }
    const bool rename = newPath != path;
    if (ctx.dryRun) {
        ctx.output.push_back(rename && FileExists(newPath) ? path : newPath);
        return;
    }
    SaveFileText(path, text, style);
    const bool moved = rename && MoveNoReplace(path, newPath) == MoveResult::Moved;
    ctx.output.push_back(moved || !rename ? newPath : path);
    if (rename && !moved)
        ctx.failures.push_back(path);  // converted, but the new name did not take effect
}

}  // namespace qv
