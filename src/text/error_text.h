#pragma once

#include <string>

namespace text {

// The C library's text for `error` (an errno value) in UTF-16. The library writes it in the
// language and encoding of the user's locale, so it is read in that encoding; a byte that does
// not belong to it becomes U+FFFD.
std::u16string ErrorText(int error);

}  // namespace text
