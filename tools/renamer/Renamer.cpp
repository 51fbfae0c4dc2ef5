// The renamer: template expansion and the name rules as pure functions over one file, and
// the batch tool that plans the whole run against the names the earlier renames will have
// taken and freed, then performs each step with a move that never replaces a file.
#include "tools/renamer/Renamer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/ShortDate.h"
#include "core/StrToInt.h"
#include "core/TextBetween.h"
#include "core/TextFile.h"
#include "tools/mp3/MPEGaudio.h"
#include "tools/mp3/NameTemplate.h"
#include "tools/mp3/TagFormat.h"

namespace qv {
namespace {

// The last suffix number tried for a taken name.
constexpr int kLastSuffix = 100000;

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i))
        ++count;
    return count;
}

// The byte position where the character numbered index (from 0) starts.
std::size_t CharOffset(std::string_view text, std::size_t index) {
    std::size_t at = 0;
    for (; index > 0 && at < text.size(); --index)
        at += CharLength(text, at);
    return at;
}

// The codes, in the order they are tried at each position of the template: the renamer's
// own, then those of the tag fields (their codes in the table of fields).
enum class Code { Line, Between4, Between5, Number, Date, Name, Tag };
struct CodeText {
    std::string_view text;
    Code code;
    FieldId field = FieldId::Title;  // the field of a Code::Tag
};

const std::vector<CodeText>& Codes() {
    static const std::vector<CodeText> codes = [] {
        std::vector<CodeText> list{
            {"%%6", Code::Line},   {"%%4", Code::Between4}, {"%%5", Code::Between5},
            {"%%3", Code::Number}, {"%%2", Code::Date},     {"%%1", Code::Name},
        };
        // A longer code before one it begins with: "%TR" is the track, not the title and "R".
        std::vector<const TagFieldInfo*> fields;
        for (const TagFieldInfo& f : TagFields())
            if (f.renamerCode != nullptr)
                fields.push_back(&f);
        std::stable_sort(fields.begin(), fields.end(), [](const auto* a, const auto* b) {
            return std::strlen(a->renamerCode) > std::strlen(b->renamerCode);
        });
        for (const TagFieldInfo* f : fields)
            list.push_back({f->renamerCode, Code::Tag, f->id});
        return list;
    }();
    return codes;
}

// Of the two tags' values, the ID3v2 one when that tag exists and its value is at least
// as long in characters as the ID3v1 one.
std::string PickTagValue(const TMPEGaudio& mp3, const std::string& v1, const std::string& v2) {
    return mp3.ID3v2().Exists() && CharCount(v2) >= CharCount(v1) ? v2 : v1;
}

// What the codes read from one file, each read at most once per expansion.
class FileFacts {
  public:
    FileFacts(const std::string& path, RunControl* run) : path_(path), run_(run) {}

    const std::string& Text() {
        if (!text_)
            text_ = LoadFileText(path_);
        return *text_;
    }

    // Line number of the text (from 1), empty when the file has fewer lines.
    std::string Line(int number) {
        if (number < 1)
            return {};
        const std::string& text = Text();
        std::size_t start = 0;
        for (int line = 1; start < text.size(); ++line) {
            const std::size_t end = text.find("\r\n", start);  // every line ends in CR LF
            if (line == number)
                return text.substr(start, end - start);
            start = end + 2;
        }
        return {};
    }

    std::string Between(const std::string& opening, const std::string& closing) {
        return TextBetween(Text(), opening, closing, run_);
    }

    std::string Date() const {
        const std::optional<std::time_t> changed = FileChangeTime(path_);
        return changed ? ShortDateString(*changed) : std::string();
    }

    // The tag value of an MP3 code; nothing for a file whose extension is not ".mp3". In
    // UTF-8 a byte that is not UTF-8 becomes U+FFFD, as `tags` shows it, never a byte of
    // the name that no one could type.
    std::string Tag(FieldId id) {
        std::string value = TagValue(id);
        return CurrentCodePage() == CodePage::Utf8 ? ToUtf8(value) : value;
    }

  private:
    // The field's value as the tag formats read it; a track as two digits at least, "00"
    // for none.
    std::string TagValue(FieldId id) {
        if (!SameText(ExtractFileExt(path_), ".mp3"))
            return {};
        if (!mp3_) {
            mp3_.emplace();
            mp3_->ReadFromFile(path_);
        }
        const bool number = FieldInfo(id).kind == FieldKind::NumberWithTotal;
        const auto read = [id, number](const TagFormat& format) {
            std::string text = format.Read(id);
            return number && text.empty() ? std::string("0") : text;
        };
        std::string value =
            PickTagValue(*mp3_, read(Id3v1Format(mp3_->ID3v1())), read(Id3v2Format(mp3_->ID3v2())));
        return number && value.size() == 1 ? "0" + value : value;
    }

    const std::string& path_;
    RunControl* run_;
    std::optional<std::string> text_;
    std::optional<TMPEGaudio> mp3_;
};

// The name of the file without folder and extension.
std::string BareName(const std::string& path) {
    const std::string name = ExtractFileName(path);
    return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// Every occurrence of from (letter case ignored) replaced by to, left to right; the text
// put in is not searched again.
std::string ConvertText(std::string_view name, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t at; (at = FindText(name, from, done)) != std::string_view::npos;) {
        out.append(name, done, at - done);
        out += to;
        done = at + from.size();
    }
    out.append(name, done);
    return out;
}

// The running number of the entry at index, as NumberList writes it.
std::string NumberText(int start, std::size_t index, bool zeroes, std::string_view widthSample) {
    const std::string digits =
        std::to_string(static_cast<long long>(start) + static_cast<long long>(index));
    return zeroes ? ZeroPad(digits, CharCount(widthSample)) : digits;
}

// A directory entry's identity, the entry itself (a link is not followed): the renamer
// moves entries, so a link and its target are two names, never one file.
struct EntryId {
    dev_t device;
    ino_t inode;
    bool operator==(const EntryId&) const = default;
};
std::optional<EntryId> IdOf(const std::string& path, bool* regularFile = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (regularFile)
        *regularFile = S_ISREG(st.st_mode);
    return EntryId{st.st_dev, st.st_ino};
}

// Whether the entry at path is the only name of its file. Another path that finds the same
// file is then that very entry, spelt otherwise (letter case on a file system that ignores
// it); for a file with several hard links it may be another of its names, which is taken.
bool OnlyName(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_nlink == 1;
}

// A folder's entries read whole: their names in one block of characters, found by open
// addressing. A folder of 100,000 names costs a few allocations, not one per name, and a
// lookup mostly one visit to memory.
class NameTable {
  public:
    struct Entry {
        ino_t inode;
        bool regular;
    };

    void Reserve(std::size_t count) { Rehash(count); }

    const Entry* Find(std::string_view name) const {
        if (slots_.empty())
            return nullptr;
        const std::size_t at = Probe(name, Hash(name)).found;
        return at == kNone ? nullptr : &slots_[at].entry;
    }

    // Adds the name, or gives it the entry when it is there.
    void Put(std::string_view name, const Entry& entry) {
        if ((used_ + removed_ + 1) * 2 > slots_.size())
            Rehash(used_ + 1);
        const std::uint64_t hash = Hash(name);
        const Place place = Probe(name, hash);
        if (place.found != kNone) {
            slots_[place.found].entry = entry;
            return;
        }
        Slot& slot = slots_[place.free];
        if (slot.state == State::Removed)
            --removed_;
        slot = {hash, static_cast<std::uint32_t>(chars_.size()),
                static_cast<std::uint32_t>(name.size()), entry, State::Full};
        chars_.append(name);
        ++used_;
    }

    // Takes the name out; its entry, or nothing when it was not there.
    std::optional<Entry> Remove(std::string_view name) {
        if (slots_.empty())
            return std::nullopt;
        const std::size_t at = Probe(name, Hash(name)).found;
        if (at == kNone)
            return std::nullopt;
        slots_[at].state = State::Removed;
        --used_;
        ++removed_;
        return slots_[at].entry;
    }

  private:
    enum class State : std::uint8_t { Empty, Full, Removed };
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0, length = 0;
        Entry entry{};
        State state = State::Empty;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Place {
        std::size_t found = kNone;  // the slot holding the name
        std::size_t free = kNone;   // else the first slot it may go to
    };

    static std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    Place Probe(std::string_view name, std::uint64_t hash) const {
        Place place;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.state == State::Empty) {
                if (place.free == kNone)
                    place.free = i;
                return place;
            }
            if (slot.state == State::Removed) {
                if (place.free == kNone)
                    place.free = i;
            } else if (slot.hash == hash && slot.length == name.size() &&
                       std::string_view(chars_).substr(slot.offset, slot.length) == name) {
                place.found = i;
                return place;
            }
        }
    }

    // Room for count names at most half full; removed names are dropped.
    void Rehash(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        removed_ = 0;
        for (const Slot& slot : old) {
            if (slot.state != State::Full)
                continue;
            for (std::size_t i = slot.hash & (size - 1);; i = (i + 1) & (size - 1)) {
                if (slots_[i].state == State::Empty) {
                    slots_[i] = slot;
                    break;
                }
            }
        }
    }

    std::vector<Slot> slots_;
    std::string chars_;
    std::size_t used_ = 0, removed_ = 0;
};

// The folders of a plan as they will be once the steps planned so far are done: which
// names are taken, and by which file. A folder that holds many of the files to rename is
// read once, and its names and identities then answer every question about it; for a
// folder with only a few of them, asking the file system about each name costs less than
// reading the whole folder, and the planned moves are kept beside the answers.
class PlannedFolders {
  public:
    explicit PlannedFolders(const std::vector<WorkItem>& work) {
        std::string_view last;
        std::size_t* count = nullptr;
        for (const WorkItem& item : work) {
            const std::string_view folder = FolderOf(item.path);
            if (!count || folder != last) {
                count = &demand_[std::string(folder)];
                last = folder;
            }
            ++*count;
        }
    }

    // The identity of the entry at path (a link itself, not followed), or nothing when
    // there is none.
    std::optional<EntryId> Id(const std::string& path, bool* regularFile = nullptr) {
        if (Folder* folder = Listed(path)) {
            const NameTable::Entry* found = folder->entries.Find(NameOf(path));
            if (!found)
                return std::nullopt;
            if (regularFile)
                *regularFile = found->regular;
            return EntryId{folder->device, found->inode};
        }
        if (const auto moved = moved_.find(path); moved != moved_.end()) {
            if (regularFile)
                *regularFile = true;
            return moved->second;
        }
        return IdOf(path, regularFile);
    }

    // Whether a name is taken by any entry (a folder, a link or another hard link of the
    // file too, which a move could not go over either) other than the file's own, at own.
    bool Taken(const std::string& candidate, const std::string& own,
               const std::optional<EntryId>& self) {
        if (candidate == own)
            return false;
        const std::optional<EntryId> id = Id(candidate);
        return id && !(self && *id == *self && OnlyName(candidate));
    }

    // A step of the plan: the file at from, of identity id, is to be at to.
    void Move(const std::string& from, const std::string& to, const EntryId& id) {
        if (Folder* folder = Listed(from)) {
            if (const std::optional<NameTable::Entry> entry = folder->entries.Remove(NameOf(from)))
                folder->entries.Put(NameOf(to), *entry);
            return;
        }
        moved_.insert_or_assign(from, std::nullopt);
        moved_.insert_or_assign(to, id);
    }

  private:
    // Folders holding at least this many of the files are read whole.
    static constexpr std::size_t kListFrom = 16;
    struct Folder {
        dev_t device = 0;
        NameTable entries;
    };

    static std::string_view NameOf(std::string_view path) {
        return path.substr(path.rfind('/') + 1);
    }
    static std::string_view FolderOf(std::string_view path) {
        return path.substr(0, path.rfind('/') + 1);
    }

    // The folder of path as read, or null when it is asked about entry by entry. Most
    // paths in a row share their folder: the last one is looked up first.
    Folder* Listed(std::string_view path) {
        const std::string_view folder = FolderOf(path);
        if (lastFolder_ && folder == lastName_)
            return lastListed_;
        lastName_ = folder;
        lastFolder_ = true;
        lastListed_ = nullptr;
        const auto wanted = demand_.find(lastName_);
        if (wanted == demand_.end() || wanted->second < kListFrom)
            return nullptr;
        auto [at, added] = folders_.try_emplace(lastName_);
        if (added)
            at->second.entries.Reserve(wanted->second);
        if (added && !Read(lastName_, at->second)) {
            wanted->second = 0;  // unreadable as a whole: ask entry by entry
            folders_.erase(at);
            return nullptr;
        }
        lastListed_ = &at->second;
        return lastListed_;
    }

    static bool Read(const std::string& name, Folder& folder) {
        struct stat st {};
        DIR* dir = ::opendir(name.empty() ? "." : name.c_str());
        if (!dir)
            return false;
        bool complete = ::fstat(::dirfd(dir), &st) == 0;
        folder.device = st.st_dev;
        while (const dirent* entry = complete ? ::readdir(dir) : nullptr) {
            // A file system that does not tell the kind of its entries is asked about each.
            complete = entry->d_type != DT_UNKNOWN;
            folder.entries.Put(entry->d_name, {entry->d_ino, entry->d_type == DT_REG});
        }
        ::closedir(dir);
        return complete;
    }

    std::unordered_map<std::string, std::size_t> demand_;
    std::unordered_map<std::string, Folder> folders_;
    // Where the planned steps took files from and to, in folders not read whole.
    std::unordered_map<std::string, std::optional<EntryId>> moved_;
    std::string lastName_;
    bool lastFolder_ = false;
    Folder* lastListed_ = nullptr;
};

// Moves the file to a free temporary name in its folder, the first step of a move in two;
// the name, or nothing when the move failed.
std::optional<std::string> MoveAside(const std::string& from) {
    const std::string folder = ExtractFilePath(from);
    for (int n = 0; n < kLastSuffix; ++n) {
        const std::string temp = folder + ".quorvane-rename-" + std::to_string(n);
        switch (MoveNoReplace(from, temp)) {
            case MoveResult::Moved:
                return temp;
            case MoveResult::TargetExists:
                continue;
            case MoveResult::Failed:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// Moves from to to without replacing a file. When to names the same entry in another
// spelling (a case-insensitive file system), the move goes through a temporary name;
// when the second step fails, the file goes back to its old name.
bool Rename(const std::string& from, const std::string& to) {
    const MoveResult result = MoveNoReplace(from, to);
    if (result == MoveResult::Moved)
        return true;
    if (result != MoveResult::TargetExists || !IdOf(from) || IdOf(from) != IdOf(to) ||
        !OnlyName(to))
        return false;
    const std::optional<std::string> temp = MoveAside(from);
    if (!temp)
        return false;
    if (MoveNoReplace(*temp, to) == MoveResult::Moved)
        return true;
    MoveNoReplace(*temp, from);
    return false;
}

// Why a rename to target failed with error: the program's words where the system's would
// not say what is wrong with the name.
std::string RenameFailure(const std::string& target, int error) {
    if (error == ENAMETOOLONG) {
        const std::string name = ExtractFileName(target);
        const std::string folder = ExtractFilePath(target);
        const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
        if (most > 0 && name.size() > static_cast<std::size_t>(most))
            return "the new name is longer than the file system allows (" +
                   std::to_string(name.size()) + " bytes, at most " + std::to_string(most) + ")";
    }
    if (error == EEXIST)
        return "the new name " + target + " is taken";
    return std::strerror(error);
}

}  // namespace

std::string ZeroPad(std::string_view digits, std::size_t width) {
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    std::string padded(digits.substr(first));
    if (padded.size() < width)
        padded.insert(0, width - padded.size(), '0');
    return padded;
}

std::vector<std::string> NumberList(const RenamerOptions& options, std::string_view templ,
                                    std::size_t count) {
    const int start = StrToInt(options.startNumber);
    std::vector<std::string> numbers;
    if (templ.find("%%3") == std::string_view::npos)
        return numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(NumberText(start, i, options.zeroes, options.widthSample));
    return numbers;
}

std::string ExpandTemplate(std::string_view templ, const std::string& path, std::string_view number,
                           const RenamerOptions& options, RunControl* run) {
    FileFacts file(path, run);
    std::string out;
    for (std::size_t at = 0; at < templ.size();) {
        const CodeText* found = nullptr;
        for (const CodeText& code : Codes()) {
            if (templ.substr(at, code.text.size()) == code.text) {
                found = &code;
                break;
            }
        }
        if (!found) {
            out += templ[at++];
            continue;
        }
        at += found->text.size();
        switch (found->code) {
            case Code::Line:
                out += file.Line(options.lineNumber);
                break;
            case Code::Between4:
                out += file.Between(options.opening4, options.closing4);
                break;
            case Code::Between5:
                out += file.Between(options.opening5, options.closing5);
                break;
            case Code::Number:
                out += number;
                break;
            case Code::Date:
                out += file.Date();
                break;
            case Code::Name:
                out += BareName(path);
                break;
            case Code::Tag:
                out += file.Tag(found->field);
                break;
        }
    }
    return out;
}

std::string CleanUpName(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    // A zero byte would end the name where the system reads it.
    for (char c : name) {
        if (c != '?' && c != '*' && c != '\0')
            kept += c;
    }
    std::string out;
    out.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = kept[i];
        if (c == '\r' && i + 1 < kept.size() && kept[i + 1] == '\n') {
            out += ' ';
            ++i;
            continue;
        }
        switch (c) {
            case '/':
            case '\\':
            case ':':
                out += '-';
                break;
            case '<':
                out += '[';
                break;
            case '>':
                out += ']';
                break;
            case '"':
                out += '\'';
                break;
            default:
                out += c;
        }
    }
    return out;
}

NameParts ComposeName(const std::string& templ, const std::string& path, std::string_view number,
                      const RenamerOptions& options, RunControl* run) {
    NameParts parts;
    parts.name = CleanUpName(ExpandTemplate(templ, path, number, options, run));
    if (options.capitalize)
        parts.name = CapitalizeWords(parts.name);
    if (options.lowerCase)
        parts.name = LowerCase(parts.name);
    if (options.upperCase)
        parts.name = UpperCase(parts.name);

    parts.folder = ExtractFilePath(path);
    parts.ext = ExtractFileExt(ExtractFileName(path));
    if (options.changeExt &&
        (options.oldExt.empty() || options.oldExt == "*" || "." + options.oldExt == parts.ext))
        parts.ext = options.newExt.empty() ? "" : "." + options.newExt;

    if (options.removeChars > 0) {
        const auto count = static_cast<std::size_t>(options.removeChars);
        const std::size_t length = CharCount(parts.name);
        if (length >= count) {
            if (options.fromEnd)
                parts.name.resize(CharOffset(parts.name, length - count));
            else
                parts.name.erase(0, CharOffset(parts.name, count));
        }
    }

    if (!options.convertFrom.empty())
        parts.name = ConvertText(parts.name, options.convertFrom, options.convertTo);
    return parts;
}

std::string FreePath(const NameParts& parts, const NameTaken& taken) {
    std::string path = parts.Path();
    // Nothing left of the name: the folder itself, which the run refuses to move onto.
    if ((parts.name.empty() && parts.ext.empty()) || !taken(path))
        return path;
    for (int n = 1; n <= kLastSuffix; ++n) {
        std::string candidate =
            parts.folder + parts.name + " [" + std::to_string(n) + "]" + parts.ext;
        if (!taken(candidate))
            return candidate;
    }
    return path;
}

std::string NewNameFor(const RenamerOptions& options, const std::string& path,
                       std::string_view number, RunControl* run) {
    PlannedFolders folders({{path, 0}});
    const std::optional<EntryId> self = folders.Id(path);
    return FreePath(
        ComposeName(RunTemplate(options), path, number, options, run),
        [&](const std::string& candidate) { return folders.Taken(candidate, path, self); });
}

std::vector<WorkItem> Renamer::BuildWorkingList(const std::vector<std::string>& selected) const {
    if (options.undo.empty())
        return BatchTool::BuildWorkingList(selected);
    std::vector<WorkItem> work;
    work.reserve(options.undo.size());
    for (auto step = options.undo.rbegin(); step != options.undo.rend(); ++step)
        work.push_back({step->target, step->item.selectedIndex});
    return work;
}

SkipRules Renamer::Rules() const {
    SkipRules rules;
    // A file that cannot go back because it is gone is named among the failures.
    rules.missing = options.undo.empty() ? MissingFileRule::PassOver : MissingFileRule::Process;
    // A rename changes the folder, not the file: a read-only file is renamed too.
    rules.readOnly = ReadOnlyRule::Process;
    return rules;
}

void Renamer::Prepare() {
    performed_.clear();
    if (!options.undo.empty())
        return;
    StrToInt(options.startNumber);  // refused before any file is looked at
    template_ = RunTemplate(options);
}

std::vector<PlannedAction> Renamer::PlanActions(const std::vector<WorkItem>& work,
                                                RunControl& run) {
    if (!options.undo.empty()) {
        // The working list holds the steps' targets, last step first.
        std::vector<PlannedAction> back;
        back.reserve(work.size());
        for (std::size_t k = 0; k < work.size(); ++k)
            back.push_back({work[k], options.undo[options.undo.size() - 1 - k].item.path});
        return back;
    }
    // The working list is the whole selected-file list: entry k has number k.
    const std::vector<std::string> numbers = NumberList(options, template_, work.size());
    PlannedFolders folders(work);
    std::vector<PlannedAction> plan;
    plan.reserve(work.size());
    for (std::size_t k = 0; k < work.size(); ++k) {
        run.tick();
        if (run.stopRequested())
            return {};
        const WorkItem& item = work[k];
        // A missing file gets no step, as the run passes over it (a link counts when it
        // leads to a file); so does an entry whose file an earlier step moves away (a
        // path listed twice).
        bool regularFile = false;
        const std::optional<EntryId> self = folders.Id(item.path, &regularFile);
        if (!self || (!regularFile && !FileExists(item.path)))
            continue;
        const std::string_view number = numbers.empty() ? std::string_view() : numbers[k];
        const std::string target =
            FreePath(ComposeName(template_, item.path, number, options, &run),
                     [&](const std::string& candidate) {
                         return folders.Taken(candidate, item.path, self);
                     });
        if (target != item.path)
            folders.Move(item.path, target, *self);
        plan.push_back({item, target});
    }
    return plan;
}

void Renamer::ProcessFile(const std::string& path, FileContext& ctx) {
    if (!ctx.action)
        return;
    const std::string& target = ctx.action->target;
    // An undo moves back only the file a run renamed, never what stands at its new name
    // now in its stead (a folder, a link to a file elsewhere, a pipe): that is a failure.
    bool regularFile = false;
    if (!options.undo.empty() && (!IdOf(path, &regularFile) || !regularFile)) {
        ctx.Fail(path, IdOf(path) ? "not a regular file; left where it is" : "no longer there");
        return;
    }
    // A name with nothing left of it would be the folder itself: no rename.
    const bool empty = ExtractFileName(target).empty();
    const bool moved = target == path || (!empty && Rename(path, target));
    if (!moved) {
        const int error = errno;
        // A file that went away since the plan is passed over, as one missing at the start.
        if (!options.undo.empty() || IdOf(path))
            ctx.Fail(path, empty ? "the new name is empty" : RenameFailure(target, error));
        return;
    }
    ctx.ReplaceSelected(target);
    ctx.output.push_back(ActionLine(*ctx.action));
    if (target != path) {
        performed_.push_back(*ctx.action);
        if (ctx.writes)
            ctx.writes->Moved(path, target);
    }
}

const OptionTable<RenamerOptions>& RenamerOptions::Table() {
    using O = RenamerOptions;
    static const OptionTable<O> table{
        kRenamerId,
        {
            {.key = "NewName",
             .member = &O::newName,
             .flag = "--template",
             .help = "The new-name template (empty: %%1, the current name)",
             .valueName = "T"},
            {.key = "OldExt",
             .member = &O::oldExt,
             .flag = "--old-ext",
             .help = "The extension to change, without the dot (empty or *: every one)",
             .valueName = "E"},
            {.key = "NewExt",
             .member = &O::newExt,
             .flag = "--new-ext",
             .help = "The new extension, without the dot (empty: none)",
             .valueName = "E"},
            // "--convert FROM TO" sets both texts: one flag with two values.
            {.key = "ConvertA", .member = &O::convertFrom},
            {.key = "ConvertB", .member = &O::convertTo},
            {.key = "Zeroes",
             .member = &O::zeroes,
             .flag = "--zeroes",
             .help = "Pad the numbers with zeros to the width sample's length"},
            {.key = "ChangeExt",
             .member = &O::changeExt,
             .flag = "--change-ext",
             .help = "Change the extensions matching --old-ext to --new-ext"},
            {.key = "UpCase",
             .member = &O::upperCase,
             .flag = "--upper",
             .help = "Upper-case the names",
             .excludes = "--lower --capitalize"},
            {.key = "LowCase",
             .member = &O::lowerCase,
             .flag = "--lower",
             .help = "Lower-case the names",
             .excludes = "--upper --capitalize"},
            {.key = "UpCaseFirst",
             .member = &O::capitalize,
             .flag = "--capitalize",
             .help = "Upper-case the first letter of every word, lower-case the rest",
             .excludes = "--upper --lower"},
            {.key = "FromBeginning",
             .member = &O::fromEnd,
             .flag = "--from-end",
             .help = "Remove the characters from the end of the name"},
            {.key = "StrNumber",
             .member = &O::lineNumber,
             .flag = "--line",
             .help = "The line %%6 gives, counted from 1",
             .valueName = "N"},
            {.key = "RmChars",
             .member = &O::removeChars,
             .flag = "--remove-chars",
             .help = "Remove N characters from the beginning of the name (see --from-end)",
             .valueName = "N"},
            {.member = &O::startNumber,
             .flag = "--start",
             .help = "The first running number of %%3",
             .valueName = "N"},
            {.member = &O::widthSample,
             .flag = "--width-sample",
             .help = "A number whose length is the width of padded numbers",
             .valueName = "S"},
        }};
    return table;
}

}  // namespace qv
