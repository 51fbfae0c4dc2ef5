// A small inline helper of the walks that look at every position of a text: the next place
// of a closing text, remembered across a walk (ASCII lower case is core/AsciiCase.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "core/AsciiCase.h"
#include "core/CodePage.h"

namespace qv {

// The first place of a needle at or after a position, letter case ignored (FindText). The
// answer is remembered, so a walk that asks again from a later position up to that place
// costs nothing, and "none after x" answers every later question too; only a question
// from before the last search searches again.
class NextPlace {
  public:
    NextPlace(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    std::size_t From(std::size_t from) {
        // found_ answers every question from searchedFrom_ up to found_ itself; "none" is
        // npos, the largest position, so it answers all of them.
        if (from >= searchedFrom_ && from <= found_)
            return found_;
        searchedFrom_ = from;
        found_ = FindText(text_, needle_, from);
        return found_;
    }

  private:
    std::string_view text_;
    std::string_view needle_;
    // Before the first search the range from npos up to 0 is empty: every question searches.
    std::size_t searchedFrom_ = std::string_view::npos;
    std::size_t found_ = 0;
};

}  // namespace qv
