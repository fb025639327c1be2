#include "text/number_text.h"

#include <charconv>

namespace text {
namespace {

constexpr int kShortPrecision = 6;

}  // namespace

std::string FixedDecimal(double value, int decimals) {
    char text[400];  // the widest double in fixed notation, with its decimals
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string ShortDecimal(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, kShortPrecision);
    return std::string(text, result.ptr);
}

}  // namespace text
