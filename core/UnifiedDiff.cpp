// A line diff made the way GNU diff makes it, so that its output matches `diff -u` byte for
// byte: the identical ends are set aside (keeping a few lines of them, which bounds how far a
// change may slide), lines that cannot pair are set aside before the search, the search is
// Myers' O(ND) one in linear space (the middle snake of each stretch, found from both ends),
// giving up on an optimal pairing when a stretch costs too much, and the changes found are then
// slid to where diff puts them: merged with neighbouring changes, else as far down as they go.
#include "core/UnifiedDiff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qv {
namespace {

using Index = std::ptrdiff_t;

// How many lines the bytes hold: their line breaks, and a last line without one.
Index CountLines(std::string_view bytes) {
    const auto breaks = static_cast<Index>(std::count(bytes.begin(), bytes.end(), '\n'));
    return breaks + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

// Lines of context around each change, and the lines of the identical ends kept for the search
// (diff keeps as many as it shows of context).
constexpr Index kContext = 3;

// The stretch of the two files the search looks at: all but the identical ends, less the
// lines of them kept. Found on the bytes, as diff finds it, so the same lines are kept. Each
// end lies at a line start (or at the end of its file).
struct Middle {
    std::size_t start;  // the same in both files
    std::size_t end[2];
    Index firstLine;  // the same in both files
};

Middle FindMiddle(std::string_view a, std::string_view b) {
    const std::size_t n0 = a.size(), n1 = b.size();
    const bool missing0 = n0 > 0 && a.back() != '\n';
    const bool missing1 = n1 > 0 && b.back() != '\n';
    std::size_t p = 0;
    const std::size_t shorter = std::min(n0, n1);
    while (p < shorter && a[p] == b[p])
        ++p;
    // A last line without its break is no part of the identical start of a file that has it.
    if (((n0 - (missing0 ? 1 : 0)) < p) != ((n1 - (missing1 ? 1 : 0)) < p))
        --p;
    // Back to the start of the line, and then over as many lines as the context.
    Index keep = kContext;
    while (p != 0 && (a[p - 1] != '\n' || keep-- != 0))
        --p;
    const std::size_t prefixEnd = p;

    std::size_t suffix0 = n0;  // where the identical end begins in a (in b, as far from the end)
    if (missing0 == missing1) {
        std::size_t stop = prefixEnd + (n0 < n1 ? 0 : n0 - n1);
        std::size_t e0 = n0, e1 = n1;
        while (e0 != stop) {
            if (a[--e0] != b[--e1]) {
                ++e0;
                ++e1;
                stop = e0;
                break;
            }
        }
        e0 = stop;
        e1 = n1 - (n0 - e0);
        // The rest of a line begun, and as many lines as the context, stay in the middle.
        const bool atLineStarts = (e0 == 0 || a[e0 - 1] == '\n') && (e1 == 0 || b[e1 - 1] == '\n');
        Index lines = kContext + (atLineStarts ? 0 : 1);
        while (lines-- > 0 && e0 != n0) {
            while (e0 < n0 && a[e0++] != '\n') {
            }
        }
        suffix0 = e0;
    }
    const std::size_t suffix1 = n1 - (n0 - suffix0);
    return {prefixEnd, {suffix0, suffix1}, CountLines(a.substr(0, prefixEnd))};
}

// Numbers lines by their classes of equal lines (the same bytes, line break included), as
// diff's hash table of them does: each class keeps where its first line is, so the text of a
// line is held once, in the file's bytes.
class LineClasses {
  public:
    // Room for about the count of classes given.
    explicit LineClasses(Index expected) {
        std::size_t slots = 1024;
        while (slots < static_cast<std::size_t>(expected) * 2)
            slots *= 2;
        slots_.assign(slots, kEmpty);
        classes_.reserve(static_cast<std::size_t>(expected));
    }

    Index Count() const { return static_cast<Index>(classes_.size()); }

    // The line's hash, and a hint to fetch its slot ahead of Of (the table is far larger
    // than the caches, and lines come in too fast to wait on each slot in turn).
    static std::uint64_t Hash(const char* data, std::size_t length) {
        constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
        std::uint64_t h = length * kMultiplier;
        const auto mix = [&h](std::uint64_t word) {
            h = (h ^ word) * kMultiplier;
            h ^= h >> 29;
        };
        for (; length >= 8; data += 8, length -= 8) {
            std::uint64_t word;
            std::memcpy(&word, data, 8);
            mix(word);
        }
        if (length != 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, data, length);
            mix(word);
        }
        return h ^ (h >> 32);
    }
    void Prefetch(std::uint64_t hash) const {
        __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
    }

    // The class of the line, a new one when no line before was equal to it.
    Index Of(const char* data, std::size_t length, std::uint64_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = static_cast<std::size_t>(hash) & mask;; s = (s + 1) & mask) {
            const Index c = slots_[s];
            if (c == kEmpty) {
                slots_[s] = Count();
                classes_.push_back({data, length, hash});
                if (classes_.size() * 2 > slots_.size())
                    Grow();
                return Count() - 1;
            }
            const Class& k = classes_[static_cast<std::size_t>(c)];
            if (k.hash == hash && k.length == length && std::memcmp(k.data, data, length) == 0)
                return c;
        }
    }

  private:
    static constexpr Index kEmpty = -1;
    struct Class {
        const char* data;
        std::size_t length;
        std::uint64_t hash;
    };

    void Grow() {
        slots_.assign(slots_.size() * 2, kEmpty);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t c = 0; c < classes_.size(); ++c) {
            std::size_t s = static_cast<std::size_t>(classes_[c].hash) & mask;
            while (slots_[s] != kEmpty)
                s = (s + 1) & mask;
            slots_[s] = static_cast<Index>(c);
        }
    }

    std::vector<Index> slots_;  // open addressing: a class, or kEmpty
    std::vector<Class> classes_;
};

// The classes of the lines in bytes (whole lines, the last one maybe without its break). The
// lines are found and hashed a few ahead of their look-up, their slots fetched meanwhile.
std::vector<Index> ClassesOfLines(std::string_view bytes, LineClasses& table) {
    std::vector<Index> classes;
    classes.reserve(static_cast<std::size_t>(CountLines(bytes)));
    struct Pending {
        const char* data;
        std::size_t length;
        std::uint64_t hash;
    };
    constexpr std::size_t kAhead = 16;  // a power of two
    Pending ring[kAhead];
    std::size_t found = 0, done = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (done != found || p != end) {
        if (p != end && found - done < kAhead) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const char* lineEnd = lf ? static_cast<const char*>(lf) + 1 : end;
            const auto length = static_cast<std::size_t>(lineEnd - p);
            const std::uint64_t hash = LineClasses::Hash(p, length);
            table.Prefetch(hash);
            ring[found++ % kAhead] = {p, length, hash};
            p = lineEnd;
            continue;
        }
        const Pending& line = ring[done++ % kAhead];
        classes.push_back(table.Of(line.data, line.length, line.hash));
    }
    return classes;
}

// The search on the lines of the middle, as numbers of their classes of equal lines.
class LineDiff {
  public:
    // changed[f] has a flag per line of file f's middle, with a zero before and after it.
    LineDiff(std::vector<Index> classes0, std::vector<Index> classes1, Index classCount)
        : classes_{std::move(classes0), std::move(classes1)}, classCount_(classCount) {
        for (int f = 0; f < 2; ++f)
            changed_[f].assign(classes_[f].size() + 2, 0);
    }

    void Run() {
        DiscardUnpairable();
        const auto nx = static_cast<Index>(kept_[0].size());
        const auto ny = static_cast<Index>(kept_[1].size());
        forward_.assign(static_cast<std::size_t>(nx + ny + 3), 0);
        backward_.assign(static_cast<std::size_t>(nx + ny + 3), 0);
        diagonalOffset_ = ny + 1;
        // Beyond about the square root of the lines' count (at least 4096) edits, a stretch
        // is split where the search has got furthest instead of where it is optimal.
        Index diagonals = nx + ny + 3;
        tooExpensive_ = 1;
        for (; diagonals != 0; diagonals >>= 2)
            tooExpensive_ <<= 1;
        tooExpensive_ = std::max<Index>(4096, tooExpensive_);
        Compare(0, nx, 0, ny, false);
        ShiftBoundaries();
    }

    bool Changed(int f, Index i) const { return changed_[f][static_cast<std::size_t>(i + 1)]; }

  private:
    char& Flag(int f, Index i) { return changed_[f][static_cast<std::size_t>(i + 1)]; }
    Index& Fd(Index d) { return forward_[static_cast<std::size_t>(d + diagonalOffset_)]; }
    Index& Bd(Index d) { return backward_[static_cast<std::size_t>(d + diagonalOffset_)]; }
    bool Equal(Index x, Index y) const {
        return kept_[0][static_cast<std::size_t>(x)] == kept_[1][static_cast<std::size_t>(y)];
    }

    // Lines with no equal in the other file cannot pair: they are changed, and the search
    // goes without them. Lines with very many equals there are set aside too when they stand
    // among such lines (they would only make the search slow and its pairing odd).
    void DiscardUnpairable() {
        std::vector<Index> count[2];
        for (int f = 0; f < 2; ++f) {
            count[f].assign(static_cast<std::size_t>(classCount_), 0);
            for (const Index c : classes_[f])
                ++count[f][static_cast<std::size_t>(c)];
        }
        enum : char { kKeep = 0, kDiscard = 1, kMaybe = 2 };
        std::vector<char> discards[2];
        for (int f = 0; f < 2; ++f) {
            const auto end = static_cast<Index>(classes_[f].size());
            discards[f].assign(static_cast<std::size_t>(end), kKeep);
            const std::vector<Index>& counts = count[1 - f];
            Index many = 5;
            for (Index tem = end / 64; (tem >>= 2) > 0;)
                many *= 2;
            for (Index i = 0; i < end; ++i) {
                const Index matches = counts[static_cast<std::size_t>(classes_[f][i])];
                if (matches == 0)
                    discards[f][static_cast<std::size_t>(i)] = kDiscard;
                else if (matches > many)
                    discards[f][static_cast<std::size_t>(i)] = kMaybe;
            }
        }
        for (std::vector<Index>& counts : count)
            std::vector<Index>().swap(counts);  // not needed further: let go of before the rest
        for (int f = 0; f < 2; ++f) {
            const auto end = static_cast<Index>(classes_[f].size());
            const auto d = [&](Index i) -> char& {
                return discards[f][static_cast<std::size_t>(i)];
            };
            for (Index i = 0; i < end; ++i) {
                if (d(i) == kMaybe) {
                    d(i) = kKeep;  // not within a run of lines set aside
                    continue;
                }
                if (d(i) == kKeep)
                    continue;
                // A run of lines to set aside that begins with a sure one.
                Index j = i;
                Index maybes = 0;
                for (; j < end && d(j) != kKeep; ++j) {
                    if (d(j) == kMaybe)
                        ++maybes;
                }
                while (j > i && d(j - 1) == kMaybe) {
                    d(--j) = kKeep;
                    --maybes;
                }
                const Index length = j - i;
                if (maybes * 4 > length) {
                    // Too many of them: they all stay.
                    while (j > i) {
                        if (d(--j) == kMaybe)
                            d(j) = kKeep;
                    }
                    continue;
                }
                // Long runs of them stay; so do those near the run's ends, up to three sure
                // lines in a row or the first sure line eight lines in.
                Index minimum = 1;
                for (Index tem = length >> 2; (tem >>= 2) > 0;)
                    minimum <<= 1;
                ++minimum;
                Index consecutive = 0;
                for (j = 0; j < length; ++j) {
                    if (d(i + j) != kMaybe) {
                        consecutive = 0;
                    } else if (minimum == ++consecutive) {
                        j -= consecutive;  // back to the start of this run of them
                    } else if (minimum < consecutive) {
                        d(i + j) = kKeep;
                    }
                }
                consecutive = 0;
                for (j = 0; j < length; ++j) {
                    if (j >= 8 && d(i + j) == kDiscard)
                        break;
                    if (d(i + j) == kMaybe) {
                        consecutive = 0;
                        d(i + j) = kKeep;
                    } else if (d(i + j) == kKeep) {
                        consecutive = 0;
                    } else {
                        ++consecutive;
                    }
                    if (consecutive == 3)
                        break;
                }
                i += length - 1;
                consecutive = 0;
                for (j = 0; j < length; ++j) {
                    if (j >= 8 && d(i - j) == kDiscard)
                        break;
                    if (d(i - j) == kMaybe) {
                        consecutive = 0;
                        d(i - j) = kKeep;
                    } else if (d(i - j) == kKeep) {
                        consecutive = 0;
                    } else {
                        ++consecutive;
                    }
                    if (consecutive == 3)
                        break;
                }
            }
        }
        for (int f = 0; f < 2; ++f) {
            const auto end = static_cast<Index>(classes_[f].size());
            const auto keeps =
                static_cast<std::size_t>(std::count(discards[f].begin(), discards[f].end(), kKeep));
            kept_[f].reserve(keeps);
            lineOf_[f].reserve(keeps);
            for (Index i = 0; i < end; ++i) {
                if (discards[f][static_cast<std::size_t>(i)] == kKeep) {
                    kept_[f].push_back(classes_[f][static_cast<std::size_t>(i)]);
                    lineOf_[f].push_back(i);
                } else {
                    Flag(f, i) = 1;
                }
            }
        }
    }

    struct Partition {
        Index xmid, ymid;
        bool loMinimal, hiMinimal;
    };

    // The middle snake of the stretch: a point on an optimal path (or, for a costly stretch,
    // on a good one) found by searching from both corners at once.
    Partition Diag(Index xoff, Index xlim, Index yoff, Index ylim, bool findMinimal) {
        const Index dmin = xoff - ylim, dmax = xlim - yoff;
        const Index fmid = xoff - yoff, bmid = xlim - ylim;
        Index fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        const bool odd = ((fmid - bmid) & 1) != 0;
        Fd(fmid) = xoff;
        Bd(bmid) = xlim;
        for (Index c = 1;; ++c) {
            if (fmin > dmin)
                Fd(--fmin - 1) = -1;
            else
                ++fmin;
            if (fmax < dmax)
                Fd(++fmax + 1) = -1;
            else
                --fmax;
            for (Index d = fmax; d >= fmin; d -= 2) {
                const Index tlo = Fd(d - 1), thi = Fd(d + 1);
                Index x = tlo < thi ? thi : tlo + 1;
                Index y = x - d;
                while (x < xlim && y < ylim && Equal(x, y))
                    ++x, ++y;
                Fd(d) = x;
                if (odd && bmin <= d && d <= bmax && Bd(d) <= x)
                    return {x, y, true, true};
            }
            if (bmin > dmin)
                Bd(--bmin - 1) = std::numeric_limits<Index>::max();
            else
                ++bmin;
            if (bmax < dmax)
                Bd(++bmax + 1) = std::numeric_limits<Index>::max();
            else
                --bmax;
            for (Index d = bmax; d >= bmin; d -= 2) {
                const Index tlo = Bd(d - 1), thi = Bd(d + 1);
                Index x = tlo < thi ? tlo : thi - 1;
                Index y = x - d;
                while (xoff < x && yoff < y && Equal(x - 1, y - 1))
                    --x, --y;
                Bd(d) = x;
                if (!odd && fmin <= d && d <= fmax && x <= Fd(d))
                    return {x, y, true, true};
            }
            if (findMinimal || c < tooExpensive_)
                continue;
            // Gone too far: take the furthest point either search has reached.
            Index fxybest = -1, fxbest = 0;
            for (Index d = fmax; d >= fmin; d -= 2) {
                Index x = std::min(Fd(d), xlim);
                Index y = x - d;
                if (ylim < y) {
                    x = ylim + d;
                    y = ylim;
                }
                if (fxybest < x + y) {
                    fxybest = x + y;
                    fxbest = x;
                }
            }
            Index bxybest = std::numeric_limits<Index>::max(), bxbest = 0;
            for (Index d = bmax; d >= bmin; d -= 2) {
                Index x = std::max(xoff, Bd(d));
                Index y = x - d;
                if (y < yoff) {
                    x = yoff + d;
                    y = yoff;
                }
                if (x + y < bxybest) {
                    bxybest = x + y;
                    bxbest = x;
                }
            }
            if ((xlim + ylim) - bxybest < fxybest - (xoff + yoff))
                return {fxbest, fxybest - fxbest, true, false};
            return {bxbest, bxybest - bxbest, false, true};
        }
    }

    void Compare(Index xoff, Index xlim, Index yoff, Index ylim, bool findMinimal) {
        while (xoff < xlim && yoff < ylim && Equal(xoff, yoff))
            ++xoff, ++yoff;
        while (xoff < xlim && yoff < ylim && Equal(xlim - 1, ylim - 1))
            --xlim, --ylim;
        if (xoff == xlim) {
            for (; yoff < ylim; ++yoff)
                Flag(1, lineOf_[1][static_cast<std::size_t>(yoff)]) = 1;
        } else if (yoff == ylim) {
            for (; xoff < xlim; ++xoff)
                Flag(0, lineOf_[0][static_cast<std::size_t>(xoff)]) = 1;
        } else {
            const Partition part = Diag(xoff, xlim, yoff, ylim, findMinimal);
            Compare(xoff, part.xmid, yoff, part.ymid, part.loMinimal);
            Compare(part.xmid, xlim, part.ymid, ylim, part.hiMinimal);
        }
    }

    // Slides each run of changed lines over equal neighbours: up to merge with the changes
    // before it, down to merge with those after it, and otherwise as far down as it goes,
    // unless it then no longer stands across from a change in the other file while it did
    // further up.
    void ShiftBoundaries() {
        for (int f = 0; f < 2; ++f) {
            const std::vector<Index>& classes = classes_[f];
            const auto eq = [&](Index i) { return classes[static_cast<std::size_t>(i)]; };
            const auto changed = [&](Index i) -> char& { return Flag(f, i); };
            const auto other = [&](Index j) -> char& { return Flag(1 - f, j); };
            const auto iEnd = static_cast<Index>(classes.size());
            Index i = 0, j = 0;
            while (true) {
                while (i < iEnd && !changed(i)) {
                    while (other(j++)) {
                    }
                    ++i;
                }
                if (i == iEnd)
                    break;
                Index start = i;
                while (changed(++i)) {
                }
                while (other(j))
                    ++j;
                Index runLength = 0, corresponding = 0;
                do {
                    runLength = i - start;
                    while (start != 0 && eq(start - 1) == eq(i - 1)) {
                        changed(--start) = 1;
                        changed(--i) = 0;
                        while (changed(start - 1))
                            --start;
                        while (other(--j)) {
                        }
                    }
                    corresponding = other(j - 1) ? i : iEnd;
                    while (i != iEnd && eq(start) == eq(i)) {
                        changed(start++) = 0;
                        changed(i++) = 1;
                        while (changed(i))
                            ++i;
                        while (other(++j))
                            corresponding = i;
                    }
                } while (runLength != i - start);
                while (corresponding < i) {
                    changed(--start) = 1;
                    changed(--i) = 0;
                    while (other(--j)) {
                    }
                }
            }
        }
    }

    std::vector<Index> classes_[2];
    Index classCount_;
    std::vector<char> changed_[2];
    std::vector<Index> kept_[2];    // the classes of the lines the search looks at
    std::vector<Index> lineOf_[2];  // and where they stand in the middle
    std::vector<Index> forward_, backward_;
    Index diagonalOffset_ = 0;
    Index tooExpensive_ = 0;
};

// A stretch of changed lines: deleted from the old file, inserted from the new one.
struct Change {
    Index line0, deleted, line1, inserted;
};

// Goes through a file's lines in order, from a line whose start is known.
class LineCursor {
  public:
    LineCursor(std::string_view bytes, Index line, std::size_t offset)
        : bytes_(bytes), line_(line), offset_(offset) {}

    // Steps back over up to count lines.
    void Back(Index count) {
        for (; count > 0 && offset_ != 0; --count, --line_) {
            const std::size_t lf = offset_ >= 2 ? bytes_.rfind('\n', offset_ - 2) : bytes_.npos;
            offset_ = lf == bytes_.npos ? 0 : lf + 1;
        }
    }

    // The line (its break included) and the cursor on the next one; nothing at the end.
    std::string_view Next() {
        const std::size_t lf = bytes_.find('\n', offset_);
        const std::size_t end = lf == bytes_.npos ? bytes_.size() : lf + 1;
        const std::string_view line = bytes_.substr(offset_, end - offset_);
        offset_ = end;
        ++line_;
        return line;
    }

    // On to the given line, which lies ahead.
    void SkipTo(Index line) {
        while (line_ < line)
            Next();
    }

  private:
    std::string_view bytes_;
    Index line_;
    std::size_t offset_;
};

// "5", "5,3" or "4,0" (an empty range names the line before it), as diff writes a range.
void AppendRange(std::string& out, Index first, Index count) {
    if (count == 1) {
        out += std::to_string(first + 1);
    } else if (count == 0) {
        out += std::to_string(first);
        out += ",0";
    } else {
        out += std::to_string(first + 1);
        out += ',';
        out += std::to_string(count);
    }
}

void AppendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view oldBytes, std::string_view newBytes,
                        std::string_view oldLabel, std::string_view newLabel) {
    if (oldBytes == newBytes)
        return {};
    const auto label = [](std::string_view text) { return std::string(text); };
    if (oldBytes.find('\0') != std::string_view::npos ||
        newBytes.find('\0') != std::string_view::npos)
        return "Binary files " + label(oldLabel) + " and " + label(newLabel) + " differ\n";

    const std::string_view bytes[2] = {oldBytes, newBytes};
    const Middle middle = FindMiddle(oldBytes, newBytes);
    const Index first = middle.firstLine;
    std::string_view middleBytes[2];
    for (int f = 0; f < 2; ++f)
        middleBytes[f] = bytes[f].substr(middle.start, middle.end[f] - middle.start);
    std::vector<Index> classes[2];
    Index classCount = 0;
    {
        // Most lines of one file have their equal in the other: about one's lines in classes,
        // with room for some changed ones (room grown whole would double).
        const Index lines = CountLines(middleBytes[0]);
        LineClasses table(lines + lines / 8 + 1024);
        for (int f = 0; f < 2; ++f)
            classes[f] = ClassesOfLines(middleBytes[f], table);
        classCount = table.Count();
    }
    const auto n0 = static_cast<Index>(classes[0].size());
    const auto n1 = static_cast<Index>(classes[1].size());
    // The lines after the middle, for the hunks near the end.
    const Index size0 = first + n0 + CountLines(oldBytes.substr(middle.end[0]));
    const Index size1 = first + n1 + CountLines(newBytes.substr(middle.end[1]));
    LineDiff diff(std::move(classes[0]), std::move(classes[1]), classCount);
    diff.Run();

    // The changes, each a run of changed lines in both files at the same place.
    std::vector<Change> changes;
    for (Index i0 = 0, i1 = 0; i0 < n0 || i1 < n1;) {
        if ((i0 < n0 && diff.Changed(0, i0)) || (i1 < n1 && diff.Changed(1, i1))) {
            Change c{first + i0, 0, first + i1, 0};
            while (i0 < n0 && diff.Changed(0, i0))
                ++i0, ++c.deleted;
            while (i1 < n1 && diff.Changed(1, i1))
                ++i1, ++c.inserted;
            changes.push_back(c);
            continue;
        }
        ++i0, ++i1;
    }

    std::string out;
    out.reserve(oldLabel.size() + newLabel.size() + 64);
    out += "--- ";
    out += oldLabel;
    out += "\n+++ ";
    out += newLabel;
    out += '\n';
    // A change slides up at most to the middle's first line; its context lies before it.
    LineCursor lines[2] = {{oldBytes, first, middle.start}, {newBytes, first, middle.start}};
    for (LineCursor& cursor : lines)
        cursor.Back(kContext);
    for (std::size_t h = 0; h < changes.size();) {
        // Changes fewer than twice the context (and one) lines apart share a hunk.
        std::size_t last = h;
        while (last + 1 < changes.size() &&
               changes[last + 1].line0 - (changes[last].line0 + changes[last].deleted) <
                   2 * kContext + 1)
            ++last;
        const Change& a = changes[h];
        const Change& z = changes[last];
        const Index first0 = std::max<Index>(0, a.line0 - kContext);
        const Index first1 = std::max<Index>(0, a.line1 - kContext);
        const Index end0 = std::min(size0, z.line0 + z.deleted + kContext);
        const Index end1 = std::min(size1, z.line1 + z.inserted + kContext);
        out += "@@ -";
        AppendRange(out, first0, end0 - first0);
        out += " +";
        AppendRange(out, first1, end1 - first1);
        out += " @@\n";
        lines[0].SkipTo(first0);
        lines[1].SkipTo(first1);
        Index i = first0;
        for (std::size_t k = h; k <= last; ++k) {
            const Change& c = changes[k];
            // Lines in common are shown from the old file and passed over in the new one.
            for (; i < c.line0; ++i)
                AppendLine(out, ' ', lines[0].Next());
            lines[1].SkipTo(c.line1);
            for (Index d = 0; d < c.deleted; ++d)
                AppendLine(out, '-', lines[0].Next());
            for (Index n = 0; n < c.inserted; ++n)
                AppendLine(out, '+', lines[1].Next());
            i = c.line0 + c.deleted;
        }
        for (; i < end0; ++i)
            AppendLine(out, ' ', lines[0].Next());
        h = last + 1;
    }
    return out;
}

}  // namespace qv
