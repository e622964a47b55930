/*
 * Reads digits typed by a user into range-checked integers, without floating point, and writes
 * thousandths back as text. ReadThousandths splits its text at the point and has ReadWholeNumber
 * read both halves. A failed read leaves the caller's value as it was.
 */
#include "display/setting_values.h"

bool ReadWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checked at each digit, so v stays within high * 10 + 9 however long the text is.
        if (v > high) return false;
    }
    if (v < low) return false;
    value = v;
    return true;
}

bool ReadThousandths(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (whole.empty() || fraction.size() > 3 || (point != std::string::npos && fraction.empty()))
        return false;
    // Zeros on the right give the digits their place: "2.5" has the fraction "5", padded to "500",
    // so v is 2 * 1000 + 500 = 2500.
    fraction.resize(3, '0');
    uint64_t w = 0;
    uint64_t f = 0;
    if (!ReadWholeNumber(whole, 0, high / 1000, w) || !ReadWholeNumber(fraction, 0, 999, f))
        return false;
    const uint64_t v = w * 1000 + f;
    if (v < low || v > high) return false;
    value = v;
    return true;
}

std::string ThousandthsText(uint64_t thousandths) {
    std::string text = std::to_string(thousandths / 1000);
    // The added 1000 keeps leading zeros: 2050 leaves 50, then "1050", then "050", and the answer
    // is "2.05".
    std::string fraction = std::to_string(1000 + thousandths % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}
