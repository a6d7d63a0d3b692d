#include "platform/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelmar;

namespace {

// What a terminal is given for a name: printable UTF-8 as it is, any byte it
// would obey or cannot show as \xNN.
TEST(PrintableText, ShowsPrintableUtf8AndEscapesEveryOtherByte) {
  const struct {
    std::string name, printed;
  } cases[] = {
      {"", ""},
      {"brick", "brick"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA7\xB1", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\xA7\xB1"},  // 2, 3, 4 bytes
      {"no\xC2\xA0" "break", "no\xC2\xA0" "break"},  // U+00A0, the first character after the C1 controls
      {"red\x1B[31m", "red\\x1B[31m"},
      {"title\x1B]0;x\x07", "title\\x1B]0;x\\x07"},
      {"cr\rlf\ntab\tnul", "cr\\x0Dlf\\x0Atab\\x09nul"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B" "2J", "csi\\xC2\\x9B2J"},  // C1 controls, U+009B and U+0080
      {"\xC2\x80", "\\xC2\\x80"},
      {"csi\x9B" "2J", "csi\\x9B2J"},  // the 8-bit form, no UTF-8
      {"caf\xE9", "caf\\xE9"},          // Latin-1
      {"cut\xE6\x97", "cut\\xE6\\x97"},  // a character cut short
      {"\xC0\xAF\xED\xA0\x80\xF5\x80\x80\x80", "\\xC0\\xAF\\xED\\xA0\\x80\\xF5\\x80\\x80\\x80"},  // overlong, surrogate, too high
      {"back\\x1B", "back\\x1B"},  // the text stays as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.name), c.printed) << c.printed;
    EXPECT_EQ(PrintableText(c.printed), c.printed) << "printed text comes back unchanged: " << c.printed;
  }
}

// Quoted names in messages escape the C1 controls as the bytes they are.
TEST(QuoteName, EscapesC1ControlsByteByByte) {
  EXPECT_EQ(QuoteName("a\xC2\x9B" "b\xC2\xA0"), "\"a\\xC2\\x9Bb\xC2\xA0\"");
  EXPECT_EQ(QuoteText("\xC2\x85\x1B", "\\u%04X", 64, "\\\\x%02X"), "\"\\\\xC2\\\\x85\\u001B\"");
}

}  // namespace
