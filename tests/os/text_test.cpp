/*
 * Checks that NFC joins a letter and its combining accent, and that invalid UTF-8 comes back byte
 * for byte.
 */
#include "os/text.h"

#include <gtest/gtest.h>

namespace miravel::os {
namespace {

TEST(Text, ComposesValidTextAndCopiesTheRest) {
  EXPECT_EQ(toNfc("e\xCC\x81"), "\xC3\xA9");
  for (const char* invalid : {"e\xCC\x81\xFF", "\xC3", "\xED\xA0\x80"}) {
    EXPECT_FALSE(isValidUtf8(invalid));
    EXPECT_EQ(toNfc(invalid), invalid);
  }
}

}  // namespace
}  // namespace miravel::os
