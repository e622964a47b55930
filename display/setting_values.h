// Setting values as users write them, read against their ranges: the whole
// numbers and the decimals to the thousandth that the command lines, the
// page's address and the screensaver's settings dialog take alike.
#pragma once

#include <cstdint>
#include <string>

// A whole decimal number from `low` to `high`, digits only.
bool ReadWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);

// A decimal with at most three digits after the point, as a whole number of
// thousandths from `low` to `high`.
bool ReadThousandths(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);

// Thousandths as such a decimal, without the zeros a reader does not need:
// 2500 is "2.5", 10000 is "10".
std::string ThousandthsText(uint64_t thousandths);

// A mass given in thousandths, divided once by 1000, which every build
// rounds alike.
inline double MassOfThousandths(uint64_t thousandths) {
    return static_cast<double>(thousandths) / 1000.0;
}
