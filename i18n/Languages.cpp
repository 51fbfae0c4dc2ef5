// Discovery of the language files and the rules for which controls take captions.
#include "i18n/Languages.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "i18n/QtText.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace qv {

// Texts from a language file end up as captions and accessible names on a window's controls.
// ApplyLangToUnit and ApplyLang read the file of CurrentLanguage anew on each call, so that
// variable has to be set first, and hand one section to ApplyCaptions. It matches keys to object
// names, lets SetControlCaption write each text by the kind of object, and finishes with
// RenameAfterCaptions. That last step works from the source lists NameAfter left on the controls,
// and both build names from what ControlCaption reads back.
std::string CurrentLanguage;
LanguageTexts CurrentTexts;

// A failed step to the next entry sets ec and ends the loop, so the names gathered up to then are
// still returned.
std::vector<std::string> DiscoverLanguages() {
    std::vector<std::string> names;
    std::error_code ec;
    const auto dir = LangDir();
    if (!std::filesystem::is_directory(dir, ec))
        return names;
    // directory_iterator hands the entries over in readdir order, which the menu keeps.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().native();
        constexpr std::string_view kExt = ".ini";
        // The suffix is matched with its letter case, so "German.INI" is passed over. A file
        // called just ".ini" is too, as it would give an empty name.
        if (file.size() <= kExt.size() || !file.ends_with(kExt))
            continue;
        std::error_code typeEc;
        // An entry whose type cannot be read counts as not regular and is skipped, while the
        // listing goes on.
        if (!it->is_regular_file(typeEc))
            continue;
        names.push_back(file.substr(0, file.size() - kExt.size()));
    }
    return names;
}

std::filesystem::path LanguageFile(std::string_view name) {
    return LangDir() / (std::string(name) + ".ini");
}

// The first matching kind decides: a label or group box used directly as a tab page gets its own
// text set, not the tab's.
bool SetControlCaption(QObject* obj, const QString& text, bool withMenus) {
    if (auto* button = qobject_cast<QAbstractButton*>(obj)) {
        button->setText(text);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(obj)) {
        label->setText(text);
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(obj)) {
        group->setTitle(text);
        return true;
    }
    // A QMenu is a QWidget too and enters here; not being a tab page, it falls through to the menu
    // cases below.
    if (auto* page = qobject_cast<QWidget*>(obj)) {
        // A tab page is a page of the tab widget's own stack; its caption is the tab's text.
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0) {
            tabs->setTabText(tabs->indexOf(page), text);
            return true;
        }
    }
    if (!withMenus)
        return false;
    if (auto* menu = qobject_cast<QMenu*>(obj)) {
        menu->setTitle(text);
        return true;
    }
    if (auto* action = qobject_cast<QAction*>(obj)) {
        action->setText(text);
        return true;
    }
    return false;
}

QString WithoutMnemonics(QString text) {
    // Doubled marks are parked as \x01 so that removing the single ones spares them: "Save &&
    // E&xit" becomes "Save \x01 Exit", then "Save & Exit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

namespace {

// The property of a control named after captions: the controls whose captions name it.
constexpr const char* kNameSources = "qvNameSources";

}  // namespace

// Null or an object of another kind gives an empty string. A window's title is returned with its
// "&" kept, since titles have no mnemonics.
QString ControlCaption(const QObject* obj) {
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(obj))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(obj))
        text = label->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(obj))
        text = group->title();
    else if (auto* menu = qobject_cast<const QMenu*>(obj))
        text = menu->title();
    else if (auto* action = qobject_cast<const QAction*>(obj))
        text = action->text();
    else if (auto* widget = qobject_cast<const QWidget*>(obj)) {
        auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(const_cast<QWidget*>(widget)) >= 0)
            text = tabs->tabText(tabs->indexOf(const_cast<QWidget*>(widget)));
        else if (widget->isWindow())
            return widget->windowTitle().trimmed();
    }
    return WithoutMnemonics(text).trimmed();
}

void NameAfter(QWidget* control, std::initializer_list<const QObject*> sources) {
    // QPointer turns null when its object is deleted, so a later renaming skips that source
    // instead of reading freed memory.
    QList<QPointer<const QObject>> list;
    for (const QObject* source : sources)
        list.append(source);
    // RenameAfterCaptions must ask for exactly this list type; with another one QVariant would
    // give it an empty list.
    control->setProperty(kNameSources, QVariant::fromValue(list));
    QStringList parts;
    for (const QObject* source : sources) {
        const QString caption = ControlCaption(source);
        if (!caption.isEmpty())
            parts << caption;
    }
    // Sources captioned "&From" and "and" make the name "From and"; empty captions add no extra
    // blank.
    control->setAccessibleName(parts.join(QLatin1Char(' ')));
}

void RenameAfterCaptions(QWidget* window) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QVariant sources = control->property(kNameSources);
        // Controls that never went through NameAfter keep the accessible name they have.
        if (!sources.isValid())
            continue;
        QStringList parts;
        for (const QPointer<const QObject>& source :
             sources.value<QList<QPointer<const QObject>>>()) {
            const QString caption = source ? ControlCaption(source) : QString();
            if (!caption.isEmpty())
                parts << caption;
        }
        control->setAccessibleName(parts.join(QLatin1Char(' ')));
    }
}

void ApplyCaptions(QWidget* window, const IniFile& languageFile, std::string_view section,
                   bool withMenus) {
    const auto keys = languageFile.ReadSection(section);
    // A missing or empty section leaves captions, title and accessible names as they are.
    if (keys.empty())
        return;
    // Names compare without letter case; of two objects whose names differ only in case,
    // the first one met wins.
    QHash<QString, QObject*> byName;
    // Searching for QObject rather than QWidget also finds actions, which are not widgets.
    const auto objects = window->findChildren<QObject*>();
    for (QObject* obj : objects) {
        const QString name = obj->objectName().toLower();
        if (!name.isEmpty() && !byName.contains(name))
            byName.insert(name, obj);
    }
    for (const auto& key : keys) {
        const QString name = ToQString(key).toLower();
        QObject* obj = byName.value(name);
        const QString text = ToQString(languageFile.ReadString(section, key, ""));
        // An empty value blanks the control's caption. An object named "title" takes that key even
        // if its kind accepts no caption, and the window's title then stays.
        if (obj)
            SetControlCaption(obj, text, withMenus);
        else if (name == QLatin1String("title") && !text.isEmpty())
            window->setWindowTitle(text);
    }
    // This waits until the loop is done because one name can join the captions of several
    // controls.
    RenameAfterCaptions(window);
}

void ApplyLangToUnit(QWidget* window, std::string_view section) {
    const IniFile languageFile = ReadLanguageFile(LanguageFile(CurrentLanguage));
    ApplyCaptions(window, languageFile, section, false);
}

void ApplyLang(QWidget* wizard) {
    const IniFile languageFile = ReadLanguageFile(LanguageFile(CurrentLanguage));
    ApplyCaptions(wizard, languageFile, "wizard", false);
}

}  // namespace qv
