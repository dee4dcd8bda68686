#include "text/acentos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace quendrel::text {
namespace {

struct BestFit1252Entry {
  char16_t unit;
  unsigned char byte;
};

#include "text/bestfit1252_table.inc"

struct Case {
  const char* input;
  const char* expected;
};

TEST(AcentosTest, WorkedExamples) {
  const Case cases[] = {
      {"", ""},
      {"Árvore d'Água nº 3", "Arvore d Agua n. 3"},
      {"Ação", "Acao"},
      {"Peña", "Peña"},
      {"ÁáÂâÃãÀàÇçÉéÊêÈèÍíÎîÌìÓóÔôÕõÒòÚúÛûÙùÜü", "AaAaAaAaCcEeEeEeIiIiIiOoOoOoOoUuUuUuUu"},
      {"Sa\"o ª º", "Sa o . ."},
      {"ÄËÏÖÑÝäëïöñýÿ", "ÄËÏÖÑÝäëïöñýÿ"},
      {"José da Conceição", "Jose da Conceicao"},
      {"A\xCC\x81", "A´"},                 // decomposed Á: the combining accent best fits ´
      {"\xF0\x9F\x98\x80x", "??x"},        // U+1F600: two surrogate code units
      {"\xFF!\xC3", "?!?"},                // bytes that are not UTF-8
      {"\xED\xA0\x80", "???"},             // an encoded surrogate is not UTF-8
      {"\xE2\x80\x99s", "\xE2\x80\x99s"},  // U+2019 is byte 0x92, not the apostrophe
      {"\xCA\xBC!", " !"},  // U+02BC best fits the apostrophe, which folds to a space
      {"\xC4\x80", "A"},    // U+0100 best fits A
      {"\xE2\x82\xAC 5", "€ 5"},
      {"\xE4\xB8\xAD", "?"},  // U+4E2D has no byte and no best fit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Acentos(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(Acentos(std::string_view("a\0b", 3)), std::string("a\0b", 3)) << "embedded NUL";
}

TEST(AcentosTest, FormataCPFExamples) {
  const Case cases[] = {
      {"98765432100", "987.654.321-00"},
      {"987.654.321-00", "987.654.321-00"},
      {"", "..-"},
      {"987", "987..-"},
      {"9876", "987.6.-"},
      {"987654321", "987.654.321-"},
      {"9876543210", "987.654.321-0"},
      {"987654321001", "987.654.321-001"},
      {"abc", "..-"},
      {" 987 654 321 00 ", "987.654.321-00"},
      {"９８７654321００", "654.321.-"},  // full-width digits are dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormataCPF(c.input), c.expected) << c.input;
  }
}

TEST(AcentosTest, FormataCNPJExamples) {
  const Case cases[] = {
      {"98765432000110", "98.765.432/0001-10"},
      {"98.765.432/0001-10", "98.765.432/0001-10"},
      {"", "../-"},
      {"987", "98.7./-"},
      {"9876543200", "98.765.432/00-"},
      {"987654320001", "98.765.432/0001-"},
      {"987654320001101", "98.765.432/0001-101"},
      {"x", "../-"},
      {"٩٨7", "7../-"},  // Arabic-Indic digits are dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormataCNPJ(c.input), c.expected) << c.input;
  }
}

std::string Utf8(char16_t unit) {
  std::string out;
  if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
  return out;
}

// Every code unit of the Basic Multilingual Plane against the code page table: the folded
// characters are replaced, characters of the code page pass, others take their best fit
// (folded in turn) or become "?".
TEST(AcentosTest, EveryBmpCodeUnitFollowsTheCodePageTable) {
  const std::map<char16_t, std::string> folded = {
      {u'Á', "A"}, {u'á', "a"}, {u'Â', "A"}, {u'â', "a"},  {u'Ã', "A"}, {u'ã', "a"}, {u'À', "A"},
      {u'à', "a"}, {u'Ç', "C"}, {u'ç', "c"}, {u'É', "E"},  {u'é', "e"}, {u'Ê', "E"}, {u'ê', "e"},
      {u'È', "E"}, {u'è', "e"}, {u'Í', "I"}, {u'í', "i"},  {u'Î', "I"}, {u'î', "i"}, {u'Ì', "I"},
      {u'ì', "i"}, {u'Ó', "O"}, {u'ó', "o"}, {u'Ô', "O"},  {u'ô', "o"}, {u'Õ', "O"}, {u'õ', "o"},
      {u'Ò', "O"}, {u'ò', "o"}, {u'Ú', "U"}, {u'ú', "u"},  {u'Û', "U"}, {u'û', "u"}, {u'Ù', "U"},
      {u'ù', "u"}, {u'Ü', "U"}, {u'ü', "u"}, {u'\'', " "}, {u'"', " "}, {u'º', "."}, {u'ª', "."},
  };
  ASSERT_EQ(folded.size(), 42u);
  const auto fold = [&folded](char16_t c) {
    const auto it = folded.find(c);
    return it != folded.end() ? it->second : Utf8(c);
  };

  int best_fits = 0;
  for (char32_t code = 0; code <= 0xFFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;  // not encodable on its own in UTF-8
    const auto unit = static_cast<char16_t>(code);
    const auto* const entry =
        std::find_if(std::begin(kBestFit1252Units), std::end(kBestFit1252Units),
                     [unit](const auto& e) { return e.unit == unit; });
    std::string expected = "?";
    if (entry != std::end(kBestFit1252Units)) {
      const char16_t back = kBestFit1252Bytes[entry->byte];
      if (back != unit) ++best_fits;
      expected = fold(back);
    }
    ASSERT_EQ(Acentos(Utf8(unit)), expected) << "U+" << std::hex << static_cast<unsigned>(code);
  }
  EXPECT_EQ(best_fits, 698 - 256);
}

}  // namespace
}  // namespace quendrel::text
