// Tests of a tool's runs on real files: files made by name in a temporary folder, runs
// through the shared batch loop, and what each run reported.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Batch.h"
#include "tests/support/TempDir.h"

namespace qv::test {

// What a run reported: the files it showed in the status line, its output lines and its
// progress steps.
struct RunRecord : BatchEvents {
    void FileStarted(const std::string& path) override { started.push_back(path); }
    void Progress(int percent) override { percents.push_back(percent); }
    void Output(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> started, lines;
    std::vector<int> percents;
};

template <class Tool>
class ToolBatchTest : public ::testing::Test {
  protected:
    // Writes the file (making its folders) and returns its full path.
    std::string Make(const std::string& name, std::string_view bytes = "") {
        const std::filesystem::path p = dir / name;
        std::filesystem::create_directories(p.parent_path());
        WriteBytes(p, bytes);
        return p.string();
    }
    // Runs the tool over the selected files; a tool that gives a file a new path changes
    // its entry.
    BatchResult Run(std::vector<std::string>& selected, bool dryRun = false) {
        RunControl run;
        return RunBatch(tool, selected, run, events, texts, dryRun);
    }
    BatchResult Run(std::vector<std::string>&& selected, bool dryRun = false) {
        return Run(selected, dryRun);
    }

    TempDir dir;
    Tool tool;
    RunRecord events;
    LanguageTexts texts;
};

}  // namespace qv::test
