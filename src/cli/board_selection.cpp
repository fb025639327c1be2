/*
 * Narrows the boards present to those a selector names and tells whether that left none, one or
 * several. An empty selector keeps them all, so a lone board needs no naming. Serial numbers and
 * locations must match exactly; only paths are compared without regard to ASCII case.
 */
#include "cli/board_selection.h"

#include <algorithm>

#include "text/utf8.h"

namespace cli {

namespace {

char16_t LowerAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

bool PathsEqual(std::u16string_view a, std::u16string_view b) {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto x, auto y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

}  // namespace

Selection SelectBoard(const std::vector<device::BoardListing>& present, std::string_view selector) {
    if (present.empty()) {
        return {Selection::Outcome::NoBoard, {}};
    }
    std::vector<device::BoardListing> chosen;
    if (selector.empty()) {
        chosen = present;
    } else {
        const std::u16string wanted = text::FromUtf8(selector);
        std::copy_if(present.begin(), present.end(), std::back_inserter(chosen),
                     [&](const device::BoardListing& board) {
                         return board.serialNumber == wanted || board.location == wanted ||
                                PathsEqual(board.path, wanted);
                     });
    }
    // Only a non-empty selector can leave nothing chosen here, as present holds at least one
    // board.
    if (chosen.empty()) {
        return {Selection::Outcome::NoMatch, {}};
    }
    const auto outcome =
        chosen.size() == 1 ? Selection::Outcome::Chosen : Selection::Outcome::Several;
    return {outcome, std::move(chosen)};
}

}  // namespace cli
