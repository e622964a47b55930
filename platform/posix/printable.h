// Text from the command line or the environment as an error line shows it:
// control characters escaped, so that the line stays one line.
#pragma once

#include <cstdio>
#include <string>

inline std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// The same between single quotes.
inline std::string Quoted(const std::string& text) {
    return "'" + Printable(text) + "'";
}
