// The profile-file reader and writer. The file is kept as its lines, so that comments and
// lines we do not understand survive a write untouched.
#include "core/IniFile.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "core/CodePage.h"
#include "core/TextFile.h"

namespace qv {
namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A value in matching single or double quotes loses them, which is how blanks at the
// ends of a value are written ("Processing ").
std::string_view Unquote(std::string_view s) {
    // The length check keeps a value that is one lone quote character from counting as its own
    // closing quote. A single pair is removed: "" becomes an empty text, and quotes that do not
    // match stay.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    // A file named "-" is a file here, not standard input.
    BoundedRead read =
        ReadBoundedFile(path_ == "-" ? std::string("./-") : path_.string(), kMaxBytes, false);
    problem_ = read.problem;
    const std::string data = std::move(read.bytes);
    std::size_t start = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;  // a byte-order mark is no text
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string_view raw(data.data() + start, end - start);
        // With the CR dropped here and the LF never taken, raw holds no line ending. Store puts a
        // plain LF after each line, also for a file that came with CR LF.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        Line line;
        line.raw = std::string(raw);
        const std::string_view t = Trim(raw);
        // Text after the first ']' is ignored, so "[Main] x" opens Main. A '[' line without ']'
        // falls through to the entry test, and a line that passes neither test stays Other with
        // just its raw text.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            line.kind = Line::Section;
            line.section = std::string(Trim(t.substr(1, t.find(']') - 1)));
        } else if (const auto eq = t.find('=');
                   eq != std::string_view::npos && eq > 0 && t.front() != ';' && t.front() != '#') {
            // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". As the text
            // is trimmed and eq is above 0, the key is never empty.
            line.kind = Line::Entry;
            line.key = std::string(Trim(t.substr(0, eq)));
            line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
        }
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

// Only value changes, not raw, so a later Store still writes the file's own bytes for entries that
// WriteString has not replaced.
void IniFile::ConvertValues(const std::function<std::string(std::string_view)>& convert) {
    for (Line& line : lines_) {
        if (line.kind == Line::Entry)
            line.value = convert(line.value);
    }
}

IniFile::~IniFile() {
    // Flush takes one level off, so the depth is set to 1 to make that call the outermost one,
    // however many BeginUpdate calls are still open.
    if (updateDepth_ > 0) {
        updateDepth_ = 1;
        Flush();
    }
}

// The first match wins: when two sections share a name, reads, writes and erasing all work on the
// first.
std::vector<IniFile::Line>::const_iterator IniFile::FindSection(std::string_view section) const {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->kind == Line::Section && SameText(it->section, section))
            return it;
    }
    return lines_.end();
}

const IniFile::Line* IniFile::FindEntry(std::string_view section, std::string_view key) const {
    auto it = FindSection(section);
    if (it == lines_.end())
        return nullptr;
    for (++it; it != lines_.end() && it->kind != Line::Section; ++it) {
        if (it->kind == Line::Entry && SameText(it->key, key))
            return &*it;
    }
    return nullptr;
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != lines_.end();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    auto it = FindSection(section);
    if (it == lines_.end())
        return keys;
    for (++it; it != lines_.end() && it->kind != Line::Section; ++it) {
        if (it->kind != Line::Entry)
            continue;
        bool seen = false;
        for (const auto& k : keys)
            seen = seen || SameText(k, it->key);
        if (!seen)
            keys.push_back(it->key);
    }
    return keys;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const Line* e = FindEntry(section, key);
    return e ? e->value : std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const Line* e = FindEntry(section, key);
    if (!e)
        return def;
    std::string_view v = e->value;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    int value = 0;
    // The whole text must be used up: "12x" stops at the x, and a number too large for an int sets
    // ec, so both give def. A leading '+' is removed above because from_chars does not accept it.
    const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || ptr != v.data() + v.size() || v.empty())
        return def;
    return value;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto sec = FindSection(section);
    Line entry;
    entry.kind = Line::Entry;
    entry.key = std::string(key);
    entry.value = std::string(value);
    entry.raw = entry.key + "=" + entry.value;
    if (sec == lines_.end()) {
        Line header;
        header.kind = Line::Section;
        header.section = std::string(section);
        header.raw = "[" + header.section + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(entry));
        return Store();
    }
    // Starts right below the header, which is where a key goes when the section has none. The loop
    // moves it past each entry but not past other lines, so comments and blank lines after the
    // last key stay below the new one.
    auto insertAt = lines_.begin() + (sec - lines_.cbegin()) + 1;
    for (auto it = insertAt; it != lines_.end() && it->kind != Line::Section; ++it) {
        if (it->kind != Line::Entry)
            continue;
        if (SameText(it->key, key)) {
            it->value = entry.value;
            it->raw = it->key + "=" + it->value;  // the key keeps its spelling in the file
            return Store();
        }
        insertAt = it + 1;  // new keys go after the section's last key
    }
    lines_.insert(insertAt, std::move(entry));
    return Store();
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

// An absent section counts as success and writes nothing. Otherwise the header goes with every
// line up to the next header, comments included.
bool IniFile::EraseSection(std::string_view section) {
    auto sec = FindSection(section);
    if (sec == lines_.end())
        return true;
    auto end = sec + 1;
    while (end != lines_.end() && end->kind != Line::Section)
        ++end;
    lines_.erase(sec, end);
    return Store();
}

void IniFile::BeginUpdate() {
    ++updateDepth_;
}

// Only a call that finds or brings the depth to 0 writes, and only when changes are pending; inner
// calls return true. With no update open it tries again a Store that failed, as dirty_ is still
// set then.
bool IniFile::Flush() {
    if (updateDepth_ > 0)
        --updateDepth_;
    return updateDepth_ == 0 && dirty_ ? Store() : true;
}

bool IniFile::Store() {
    // Set before the depth check, so that a deferred write leaves its mark for Flush. It is
    // cleared only once the file has been replaced.
    dirty_ = true;
    if (updateDepth_ > 0)
        return true;
    std::string data;
    for (const auto& line : lines_) {
        data += line.raw;
        data += '\n';
    }
    try {
        // With ec passed in, a folder that cannot be created does not throw here; the result turns
        // false only through an exception.
        std::error_code ec;
        if (path_.has_parent_path())
            std::filesystem::create_directories(path_.parent_path(), ec);
        ReplaceFileContents(path_, data);
    } catch (const std::exception&) {
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace qv
