#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; 0 where the
// code page leaves the byte undefined.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t CodePointOf(unsigned byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80] != 0 ? kHigh[byte - 0x80] : 0xFFFD;
  return byte;
}

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(TextEncodingCp1252ToUtf8, SignsOfTheReports) {
  EXPECT_EQ(Cp1252ToUtf8("425\xB0"
                         "F"),
            "425\xC2\xB0"
            "F");
  EXPECT_EQ(Cp1252ToUtf8("Kg/cm\xB2"), "Kg/cm\xC2\xB2");
  EXPECT_EQ(Cp1252ToUtf8("\xA9 2026"), "\xC2\xA9 2026");
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Cp1252ToUtf8("in\xFD"), "in\xC3\xBD");
  EXPECT_EQ(Cp1252ToUtf8("plain ASCII 4\"  DR 11"), "plain ASCII 4\"  DR 11");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
  EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextEncodingCp1252ToUtf8, EveryByteMapsToItsCodePoint) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string in(1, static_cast<char>(byte));
    EXPECT_EQ(Cp1252ToUtf8(in), Utf8(CodePointOf(byte))) << "byte " << byte;
  }
}

TEST(TextEncodingCp1252ToUtf8, UndefinedBytesBecomeTheReplacementCharacter) {
  for (const char byte : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    EXPECT_EQ(Cp1252ToUtf8(std::string{'<', byte, '>'}), "<\xEF\xBF\xBD>") << static_cast<int>(byte);
  }
}

TEST(TextEncodingUtf8ToCp1252, CharactersOfTheCodePage) {
  EXPECT_EQ(Utf8ToCp1252("425\xC2\xB0"
                         "C"),
            "425\xB0"
            "C");
  EXPECT_EQ(Utf8ToCp1252("cm\xC2\xB2"), "cm\xB2");
  EXPECT_EQ(Utf8ToCp1252("\xC2\xA9"), "\xA9");
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC"
                         "5"),
            "\x80"
            "5");
  EXPECT_EQ(Utf8ToCp1252("\xE2\x84\xA2"), "\x99");  // trade mark sign
  EXPECT_EQ(Utf8ToCp1252("\xC5\xB8"), "\x9F");      // Y with diaeresis
  EXPECT_EQ(Utf8ToCp1252("\xC3\xBF"), "\xFF");
  EXPECT_EQ(Utf8ToCp1252("Job 17"), "Job 17");
}

TEST(TextEncodingUtf8ToCp1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
  EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD"
                         "b"),
            "a?b");                                   // a CJK character
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?");   // outside the basic plane
  EXPECT_EQ(Utf8ToCp1252("\xEF\xBF\xBD"), "?");       // the replacement character itself
  EXPECT_EQ(Utf8ToCp1252("\xC4\x80\xC4\x81"), "??");  // A with macron, both cases
}

TEST(TextEncodingUtf8ToCp1252, RoundTripOfEveryDefinedByte) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string in(1, static_cast<char>(byte));
    const bool undefined = byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] == 0;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(in)), undefined ? "?" : in) << "byte " << byte;
  }
  std::string all;
  for (unsigned byte = 1; byte < 256; ++byte) {
    if (byte < 0x80 || byte >= 0xA0 || kHigh[byte - 0x80] != 0) all += static_cast<char>(byte);
  }
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextEncodingUtf8ToCp1252, MalformedSequencesBecomeQuestionMarks) {
  const struct {
    const char* name;
    std::string in;
    std::string expected;
  } cases[] = {
      {"lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"lead byte at the end", "a\xC2", "a?"},
      {"lead byte before ASCII",
       "\xC2"
       "A",
       "?A"},
      {"invalid lead byte",
       "\xFF"
       "z",
       "?z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.in), c.expected) << c.name;
  }
}

// Overlong forms and encoded surrogates are malformed UTF-8: they must not
// decode to the character they spell, least of all to a path separator or
// a NUL in a typed folder name.
TEST(TextEncodingUtf8ToCp1252, OverlongAndSurrogateFormsAreNotDecoded) {
  const struct {
    const char* name;
    std::string in;
  } cases[] = {
      {"overlong slash, two bytes", "\xC0\xAF"},
      {"overlong slash, three bytes", "\xE0\x80\xAF"},
      {"overlong slash, four bytes", "\xF0\x80\x80\xAF"},
      {"overlong NUL", "\xC0\x80"},
      {"overlong A", "\xC1\x81"},
      {"overlong degree sign", "\xE0\x82\xB0"},
      {"high surrogate", "\xED\xA0\x80"},
      {"three-byte sequence cut short", "\xE2\x82"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    const std::string out = Utf8ToCp1252(c.in);
    EXPECT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(out.find_first_not_of('?'), std::string::npos) << c.name << ": got '" << out << "'";
  }
}

// Only A-Z change: Windows-1252 letters such as "É" (0xC9) stay as they
// are in any locale, as do UTF-8 sequences.
TEST(TextEncodingAsciiLowercase, ChangesOnlyAsciiCapitals) {
  EXPECT_EQ(AsciiLowercase("REPORT.WDX"), "report.wdx");
  EXPECT_EQ(AsciiLowercase("PE3408 hdpe @[`{"), "pe3408 hdpe @[`{");
  EXPECT_EQ(AsciiLowercase("\xC9TAPE \xC3\x89"), "\xC9tape \xC3\x89");
}

}  // namespace
}  // namespace kestrova
