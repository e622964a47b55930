#include "display/screensaver.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "display/application.h"
#include "display/frame_clock.h"
#include "display/saver_settings.h"
#include "sim/random.h"
#include "sim/star_field.h"

namespace {

constexpr const char* SAVER_CLASS_NAME = "ORVELIX_SAVER";
// The black window over every monitor but the primary one.
constexpr const char* COVER_CLASS_NAME = "ORVELIX_COVER";

SaverMode saverMode = SaverMode::Run;
bool mouseSeen = false;
// Where the pointer first was, on the virtual screen.
int mouseStartX = 0;
int mouseStartY = 0;
// Where the cover's client area starts on the virtual screen (the
// animation's window starts at the primary monitor's corner, 0, 0).
int coverX = 0;
int coverY = 0;

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A window's number in decimal, as Windows writes it; `text` moves past it.
bool ReadWindowNumber(const char*& text, HWND& window) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > UINT32_MAX) return false;
    }
    window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    return true;
}

// Whether this input ends a running screensaver. A window's mouse positions
// count from (originX, originY) on the virtual screen, so that a pointer
// that rests where a window appears has not moved.
bool EndsTheSaver(UINT message, WPARAM wParam, LPARAM lParam, int originX, int originY) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return true;
        case WM_ACTIVATEAPP:
            return wParam == FALSE;
        case WM_MOUSEMOVE: {
            // Signed 16-bit halves: a pointer left of or above the window.
            const int x = originX + static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
            const int y =
                originY + static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
            // The first move only says where the pointer is.
            if (!mouseSeen) {
                mouseSeen = true;
                mouseStartX = x;
                mouseStartY = y;
                return false;
            }
            return std::abs(x - mouseStartX) > MOUSE_SLACK ||
                   std::abs(y - mouseStartY) > MOUSE_SLACK;
        }
        default:
            return false;
    }
}

// The animation in a window of `width` x `height`, created as the mode wants.
int RunSaverWindow(HINSTANCE hInstance, int nCmdShow, DWORD exStyle, DWORD style, int x, int y,
                   int width, int height, HWND parent) {
    if (width <= 0 || height <= 0) return EXIT_FAILED;
    screenWidth = width;
    screenHeight = height;
    HWND hwnd = CreateWindowExA(exStyle, SAVER_CLASS_NAME, "", style, x, y, width, height, parent,
                                nullptr, hInstance, nullptr);
    if (hwnd == nullptr) return EXIT_FAILED;
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    return RunAnimation(hwnd);
}

// The cover ends the screensaver as the animation's window does, and is
// black otherwise.
LRESULT CALLBACK CoverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (EndsTheSaver(message, wParam, lParam, coverX, coverY)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// With several monitors, every one but the primary is black: the animation
// is the primary monitor's, with the lenses in its middle, never on a bezel.
// Made before the animation's window, which then lies above it.
void CoverTheOtherMonitors(HINSTANCE hInstance) {
    coverX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    coverY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (coverX == 0 && coverY == 0 && width == GetSystemMetrics(SM_CXSCREEN) &&
        height == GetSystemMetrics(SM_CYSCREEN))
        return;  // one monitor
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.lpfnWndProc = CoverWindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = COVER_CLASS_NAME;
    RegisterClassExA(&wc);
    HWND cover = CreateWindowExA(WS_EX_TOPMOST, COVER_CLASS_NAME, "", WS_POPUP, coverX, coverY,
                                 width, height, nullptr, nullptr, hInstance, nullptr);
    if (cover == nullptr) return;  // the primary monitor still shows the animation
    ShowWindow(cover, SW_SHOW);
    UpdateWindow(cover);
}

}  // namespace

SaverCommand ParseSaverCommandLine(const char* commandLine) {
    SaverCommand command;
    const char* c = commandLine != nullptr ? commandLine : "";
    while (IsSpace(*c)) ++c;
    if (*c == '\0') {
        command.mode = SaverMode::Settings;  // "Configure" in Explorer's menu
        return command;
    }
    if (*c != '/' && *c != '-') return command;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c[1])));
    c += 2;
    if (letter != 's' && letter != 'p' && letter != 'c') return command;
    // The window's number follows after a colon or white space.
    const char* rest = c;
    if (*rest == ':') {
        ++rest;
    } else {
        while (IsSpace(*rest)) ++rest;
    }
    HWND window = nullptr;
    const bool numbered = ReadWindowNumber(rest, window);
    if (numbered) c = rest;
    if (!numbered && *c == ':') return command;  // a colon with no number
    while (IsSpace(*c)) ++c;
    if (*c != '\0') return command;  // extra words
    if (letter == 's' && numbered) return command;
    if (letter == 'p' && !numbered) return command;
    command.mode = letter == 's'   ? SaverMode::Run
                   : letter == 'p' ? SaverMode::Preview
                                   : SaverMode::Settings;
    command.window = window;
    return command;
}

LRESULT CALLBACK SaverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Input ends the message loop at once, and the window goes with the
    // process: destroying a window while the pointer is over it can stall
    // some window systems (Wine's X11 driver hangs hiding it).
    if (saverMode == SaverMode::Run && EndsTheSaver(message, wParam, lParam, 0, 0)) {
        PostQuitMessage(0);
        return 0;
    }
    return WindowProc(hwnd, message, wParam, lParam);
}

int ScreenSaverMain(HINSTANCE hInstance, const char* commandLine, int nCmdShow) {
    const SaverCommand command = ParseSaverCommandLine(commandLine);
    saverMode = command.mode;
    mouseSeen = false;
    switch (command.mode) {
        case SaverMode::Bad:
            return EXIT_BAD_ARGUMENTS;
        case SaverMode::Settings:
            return ShowSaverSettings(hInstance, command.window);
        case SaverMode::Run:
        case SaverMode::Preview:
            break;
    }
    ResetFrameClock();
    // Black, as a screensaver's screen is, and as the dots leave it: no
    // trace of their paths on a desktop of any colour.
    RegisterAnimationClass(hInstance, SaverWindowProc, SAVER_CLASS_NAME,
                           static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const Settings settings = LoadSaverSettings();
    ApplySettings(settings);
    SeedRandom(SaverSeed(settings));
    if (command.mode == SaverMode::Preview) {
        if (!IsWindow(command.window)) return EXIT_FAILED;
        RECT client;
        GetClientRect(command.window, &client);
        // The preview shows the screen's field in miniature: as many stars
        // for its area as the screen has, unless the stars were chosen.
        if (!settings.given[SETTING_STARS]) {
            Settings shown = settings;
            shown.value[SETTING_STARS] = static_cast<uint64_t>(
                StarsInMiniature(static_cast<int>(settings.value[SETTING_STARS]),
                                 static_cast<uint64_t>(client.right - client.left) *
                                     static_cast<uint64_t>(client.bottom - client.top),
                                 static_cast<uint64_t>(GetSystemMetrics(SM_CXSCREEN)) *
                                     static_cast<uint64_t>(GetSystemMetrics(SM_CYSCREEN))));
            ApplySettings(shown);
        }
        return RunSaverWindow(hInstance, SW_SHOW, 0, WS_CHILD | WS_VISIBLE, 0, 0,
                              client.right - client.left, client.bottom - client.top,
                              command.window);
    }
    // Every monitor, above every other window, with no cursor: the animation
    // on the primary monitor, which starts at 0, 0.
    ShowCursor(FALSE);
    CoverTheOtherMonitors(hInstance);
    return RunSaverWindow(hInstance, nCmdShow, WS_EX_TOPMOST, WS_POPUP, 0, 0,
                          GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr);
}
