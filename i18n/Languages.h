// Language files: which ones there are, the language in use with its shared message
// texts, and setting the captions of a window's controls from a language file section.
#pragma once

#include "core/LanguageTexts.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QString;
class QWidget;

namespace qv {

class IniFile;

// The name of the language in use ("English"); empty until a language is applied.
extern std::string CurrentLanguage;
// The shared message texts of the language in use (English defaults until one is applied).
extern LanguageTexts CurrentTexts;

// Names of the language files "lang/<name>.ini" in the order the file system lists them
// (not sorted: the Language menu keeps that order). Empty when there is no "lang" folder.
std::vector<std::string> DiscoverLanguages();
// The file of a language: "lang/<name>.ini".
std::filesystem::path LanguageFile(std::string_view name);

// Gives obj the caption text when it is of a kind that takes captions from a language
// file: push buttons, check boxes, radio buttons, labels, group boxes and tab pages, and
// when withMenus is set also menu items (QAction) and menu titles (QMenu). Other kinds
// (lists, edits, panels, ...) are left alone. Returns whether a caption was set.
bool SetControlCaption(QObject* obj, const QString& text, bool withMenus);

// A caption as text: its mnemonic marks dropped, a doubled "&" kept as one.
QString WithoutMnemonics(QString text);

// The text a control shows as its caption (a button's or label's text, a group box's title,
// a tab page's tab text, a menu's title, a window's title), without its mnemonic marks.
QString ControlCaption(const QObject* obj);

// The control's accessible name is the captions of these controls, joined by blanks, for a
// control that has no label of its own or whose label alone does not say what it holds
// ("and" between two fields). Captions set from a language file rename it.
void NameAfter(QWidget* control, std::initializer_list<const QObject*> sources);
// Gives every control of the window that is named after captions the captions it shows now.
void RenameAfterCaptions(QWidget* window);

// For each key of the section in file order: the window's control whose objectName equals
// the key without regard to letter case gets the key's value as its caption. A key "Title"
// that names no control gives the window its caption (the window keeps its own when the
// key is missing or empty). Names made after captions follow them.
void ApplyCaptions(QWidget* window, const IniFile& languageFile, std::string_view section,
                   bool withMenus);

// Applies the language in use to a tool window: captions from the section named by the
// tool's id.
void ApplyLangToUnit(QWidget* window, std::string_view section);

// The wizard's captions from section "wizard" of the language in use.
void ApplyLang(QWidget* wizard);

}  // namespace qv
