// The registry of batch tools, indexed by the tag their buttons carry (1 to 9, 7 unused),
// and the selected-file list a tool window works on while it is open.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace qv {

class ToolWindow;

// Makes a tool's window; its creation loads the tool's options.
using FormFactory = std::function<std::unique_ptr<ToolWindow>(QWidget* parent)>;

// A factory for the window class W.
template <class W>
FormFactory FormOf() {
    return [](QWidget* parent) { return std::make_unique<W>(parent); };
}

struct TUnitStart {
    // Empty while the tool has no window: such a tool is not started.
    FormFactory FormClass;
    // The tool's window while it is open.
    ToolWindow* FormInstance = nullptr;
    // Shown as the tool button's hint; set from the language file's "Description" section.
    std::string Description;
    // Names the tool's section in the settings file and in the language file.
    std::string Id;
    // The caption of the tool's button and wizard entry from the language file's "Units"
    // section; empty: the built-in one.
    std::string Caption;
};

constexpr int kLastUnitTag = 9;
// The property that carries the tag of what starts a tool (StartUnit reads it); the
// wizard's pages carry theirs in it too.
constexpr const char* kTagProperty = "Tag";
constexpr const char* kNoDescription = "No description";

// Units[tag] for tag 1..9; Units[0] and Units[7] stay empty.
extern std::array<TUnitStart, kLastUnitTag + 1> Units;

// A tool button a category shows: its caption and the tag of the tool it starts.
struct CategoryTool {
    const char* caption;
    int tag;
    // The tool's text in the wizard's tool tree, when it differs from the caption.
    const char* treeText = nullptr;
};
// The tool buttons (Button15, Button16, ...) a category button shows: Button11 the text
// tools, Button12 the HTML tools, Button13 the MP3 tools, Button14 the renamer.
const std::vector<CategoryTool>& CategoryTools(int categoryButton);

// The caption of the tool whose engine declares id, as its button shows it (the language's
// when the language names the tool); empty for an id of no tool.
std::string UnitCaption(const std::string& id);

// The full paths of the checked files, in list order, while a tool window is open; null
// otherwise. A tool that gives a file a new path replaces its entry.
extern std::unique_ptr<std::vector<std::string>> SelectedFiles;

}  // namespace qv
