#pragma once

// Folding of customer names and formatting of Brazilian tax numbers (CPF, CNPJ).
// The functions are pure: they keep no state, never throw for any input, and may be called
// from any thread. Text is UTF-8; each function walks its input as UTF-16 code units.

#include <string>
#include <string_view>

namespace quendrel::text {

// Folds a name through code page 1252: every code unit goes to its byte in that code page
// (best-fit substitute where the code page lacks it, otherwise "?"), accented A, E, I, O, U
// and C become plain letters, ' and " a space, º and ª a full stop, and the byte comes back
// as its character. A character outside the Basic Multilingual Plane is two code units and
// gives "??"; a byte that is not valid UTF-8 counts as one code unit and gives "?".
// Letter case is kept.
std::string Acentos(std::string_view utf8);

// Keeps the ASCII digits and inserts the CPF mask 000.000.000-00. The number of digits is not
// checked: separators that fall beyond the end gather at the end, extra digits follow the
// last separator ("987" gives "987..-").
std::string FormataCPF(std::string_view value);

// Keeps the ASCII digits and inserts the CNPJ mask 00.000.000/0000-00, with the same rules
// for short and long input as FormataCPF ("987" gives "98.7./-").
std::string FormataCNPJ(std::string_view value);

}  // namespace quendrel::text
