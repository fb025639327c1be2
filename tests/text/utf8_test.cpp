// UTF-16 to UTF-8.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(Utf8Test, Utf8OfEveryLength) {
    EXPECT_EQ(ToUtf8(u"AN4"), "AN4");
    EXPECT_EQ(ToUtf8(u"é無"), "\xC3\xA9\xE7\x84\xA1");
    EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone surrogate becomes U+FFFD and the next unit survives. The literal is split because "a"
    // would extend the hex escape.
    EXPECT_EQ(ToUtf8(std::u16string{0xD800, u'a'}),
              "\xEF\xBF\xBD"
              "a");
}

}  // namespace
}  // namespace text
