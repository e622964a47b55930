#include "platform/sdl/command_line.h"

#include <cctype>
#include <cstdint>

const char* const HOST_USAGE = "usage: orvelix [--root | --window-id ID]";

namespace {

// An X window id: decimal, or hexadecimal after 0x, at most 32 bits.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) return false;
    uint64_t value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
        const uint64_t digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        if (value > UINT32_MAX) return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

}  // namespace

bool ParseHostCommandLine(int argc, const char* const* argv, const char* screensaverWindow,
                          HostOptions& options, std::string& error) {
    options = HostOptions{};
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (modeGiven && (name == "--root" || name == "--window-id")) {
            error = "give --root or --window-id once";
            return false;
        }
        if (name == "--root" && equals != std::string::npos) {
            error = "--root takes no value";
            return false;
        }
        if (arg == "--root") {
            options.mode = HostMode::GuestWindow;
            options.windowId = 0;
            if (screensaverWindow != nullptr && *screensaverWindow != '\0' &&
                !ParseWindowId(screensaverWindow, options.windowId)) {
                error = "XSCREENSAVER_WINDOW is not a window id: '" +
                        std::string(screensaverWindow) + "'";
                return false;
            }
            modeGiven = true;
        } else if (name == "--window-id") {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = "--window-id needs a window id";
                return false;
            }
            if (!ParseWindowId(value, options.windowId)) {
                error = "--window-id takes a window id, decimal or 0x hex, not '" + value + "'";
                return false;
            }
            options.mode = HostMode::GuestWindow;
            modeGiven = true;
        } else {
            error = arg.size() > 0 && arg[0] == '-' ? "unknown option '" + name + "'"
                                                    : "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return true;
}
