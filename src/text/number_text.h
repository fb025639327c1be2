#pragma once

#include <string>

namespace text {

// Numbers as the program writes them whatever the user's locale: a dot before the decimals and
// no digit grouping, so the recording's fields and the picture's labels read alike everywhere.

// `value` with exactly `decimals` digits after the dot, as "%.3f" in the C locale.
std::string FixedDecimal(double value, int decimals);
// `value` in at most six significant digits, as "%g" in the C locale.
std::string ShortDecimal(double value);

}  // namespace text
