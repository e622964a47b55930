// The browser back end of our window system: the screen is the page's
// canvases in device pixels, the clock is the page's monotonic clock, and
// characters come from the page's key presses. Every window draws into one
// screen-sized buffer in wasm memory; a finished paint puts only its changed
// rectangles, joined into bands of rows, on the canvases. Waiting gives the
// browser its thread back (Asyncify) until the next timer is due or a key or
// a new size arrives.
#include "platform/web/web_window_system.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/core/damage_bands.h"

// The page's side. Its state lives in Module.orvelixWeb: the keys pressed
// and not yet taken, whether the window changed size, and how to wake a wait.
// clang-format off
EM_JS(void, web_listen, (bool virtualClock), {
    const web = Module.orvelixWeb = { keys: [], resized: false, wake: null, image: null };
    web.screen = document.getElementById('screen');
    const wake = () => { if (web.wake) web.wake(); };
    // Characters as typed; with Ctrl, Alt or Meta held a key is a shortcut,
    // not a character. A few named keys are characters too.
    const named = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
    window.addEventListener('keydown', (event) => {
        if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
        let code = -1;
        if (event.key.length === 1 && event.key.charCodeAt(0) < 128) code = event.key.charCodeAt(0);
        else if (named.hasOwnProperty(event.key)) code = named[event.key];
        if (code < 0) return;
        event.preventDefault();
        web.keys.push(code);
        wake();
    });
    window.addEventListener('resize', () => { web.resized = true; wake(); });
    document.addEventListener('visibilitychange', wake);
    if (virtualClock) {
        // For checking frames: the clock moves only up to the frame asked.
        window.orvelixTest = {
            framesShown: 0,
            framesAllowed: 0,
            runTo(frames) { this.framesAllowed = frames; wake(); },
        };
    }
});

// Sizes the screen to the browser window in device pixels. The screen is a
// grid of canvases: the browser copies a whole canvas to show a change in
// it, so a few changed pixels cost only the tiles they are in. A tile's side
// in CSS pixels is whole, so that the tiles meet without seams; with a pixel
// ratio that allows no such side, the screen is one canvas.
EM_JS(void, web_fit_screen, (int* width, int* height, double maxPixels), {
    const web = Module.orvelixWeb;
    // A screen that would pass what wasm memory holds is drawn in larger
    // pixels: one per CSS pixel, else one per 2 x 2, 4 x 4 ... CSS pixels.
    const fits = (r) => Math.round(window.innerWidth * r) * Math.round(window.innerHeight * r) <= maxPixels;
    let ratio = window.devicePixelRatio || 1;
    if (!fits(ratio)) ratio = 1;
    while (!fits(ratio)) ratio /= 2;
    const screenWidth = Math.max(1, Math.round(window.innerWidth * ratio));
    const screenHeight = Math.max(1, Math.round(window.innerHeight * ratio));
    let tile = 0;
    for (let side = 256; side <= 512 && tile === 0; ++side) {
        if (Math.abs(side / ratio - Math.round(side / ratio)) < 1e-9) tile = side;
    }
    if (tile === 0) tile = Math.max(screenWidth, screenHeight);
    web.tile = tile;
    web.across = Math.ceil(screenWidth / tile);
    web.tiles = [];
    web.image = null;
    web.screen.replaceChildren();
    for (let y = 0; y < screenHeight; y += tile) {
        for (let x = 0; x < screenWidth; x += tile) {
            const canvas = document.createElement('canvas');
            canvas.width = Math.min(tile, screenWidth - x);
            canvas.height = Math.min(tile, screenHeight - y);
            canvas.dataset.x = x;
            canvas.dataset.y = y;
            Object.assign(canvas.style, { left: x / ratio + 'px', top: y / ratio + 'px',
                                          width: canvas.width / ratio + 'px',
                                          height: canvas.height / ratio + 'px',
                                          imageRendering: 'pixelated' });
            web.screen.appendChild(canvas);
            web.tiles.push({ x, y, context: canvas.getContext('2d', { alpha: false, desynchronized: true }) });
        }
    }
    web.screen.dataset.ratio = ratio;
    web.screen.dataset.width = screenWidth;
    web.screen.dataset.height = screenHeight;
    HEAP32[width >> 2] = screenWidth;
    HEAP32[height >> 2] = screenHeight;
});

EM_JS(bool, web_hidden, (), { return document.hidden; });

EM_JS(double, web_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });

EM_JS(int, web_next_key, (), {
    const keys = Module.orvelixWeb.keys;
    return keys.length > 0 ? keys.shift() : -1;
});

EM_JS(bool, web_take_resize, (), {
    const web = Module.orvelixWeb;
    const resized = web.resized;
    web.resized = false;
    return resized;
});

// Sleeps `ms` milliseconds, or until woken when `ms` is negative; a key, a
// new size or the test's runTo wakes it early.
EM_ASYNC_JS(void, web_sleep, (double ms), {
    const web = Module.orvelixWeb;
    await new Promise((resolve) => {
        let timer = 0;
        web.wake = () => { clearTimeout(timer); web.wake = null; resolve(); };
        if (ms >= 0) timer = setTimeout(web.wake, ms);
    });
});

EM_JS(double, web_frames_allowed, (), { return window.orvelixTest.framesAllowed; });
EM_JS(void, web_frame_shown, (double frames), { window.orvelixTest.framesShown = frames; });

// Puts `count` rectangles (x, y, width, height) of the RGBA screen buffer at
// `pixels` on the tiles they cover.
EM_JS(void, web_put, (const void* pixels, int width, int height, const int* areas, int count), {
    const web = Module.orvelixWeb;
    // Memory growth replaces the buffer under the view; make it again then.
    if (web.image === null || web.image.data.buffer !== HEAPU8.buffer ||
        web.image.data.byteOffset !== pixels || web.image.width !== width ||
        web.image.height !== height) {
        web.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                  width, height);
    }
    const tile = web.tile;
    for (let i = 0; i < count; ++i) {
        const a = (areas >> 2) + 4 * i;
        const left = HEAP32[a], top = HEAP32[a + 1];
        const right = left + HEAP32[a + 2], bottom = top + HEAP32[a + 3];
        for (let y = top - top % tile; y < bottom; y += tile) {
            for (let x = left - left % tile; x < right; x += tile) {
                const t = web.tiles[(y / tile) * web.across + x / tile];
                const x0 = Math.max(left, x), y0 = Math.max(top, y);
                t.context.putImageData(web.image, -x, -y, x0, y0,
                                       Math.min(right, x + tile) - x0, Math.min(bottom, y + tile) - y0);
            }
        }
    }
});
// clang-format on

namespace {

using window_system::WindowView;

// The most pixels the page's screen has: its two buffers of 4 bytes a pixel
// then take 320 MB of the 2 GiB that wasm memory can grow to, an 8K screen
// in device pixels fits, and every larger one is drawn in larger pixels.
constexpr uint64_t MAX_SCREEN_PIXELS = 40000000;

class WebBackend : public window_system::Backend {
  public:
    explicit WebBackend(const WebOptions& options) : options_(options) {
        web_listen(options.virtualClock);
    }

    // Sizes the screen to the browser window, cleared, for a fresh start.
    void ProgramStarting() override {
        web_fit_screen(&width_, &height_, static_cast<double>(MAX_SCREEN_PIXELS));
        const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
        screen_.assign(size, 0);
        canvasPixels_.assign(size, 0);
        web_take_resize();
    }

    int ScreenWidth() override { return width_; }
    int ScreenHeight() override { return height_; }
    // The device pixel ratio rounded, so that a dense screen shows stars the
    // size they are on an ordinary one.
    int ScreenScale() override {
        return static_cast<int>(std::max(1L, std::lround(web_device_pixel_ratio())));
    }

    uint64_t NowMs() override {
        if (options_.virtualClock) return virtualNowMs_;
        return static_cast<uint64_t>(emscripten_get_now());
    }

    uint32_t CalendarSeconds() override {
        if (options_.virtualClock || options_.fixedCalendar) return options_.seed;
        return static_cast<uint32_t>(std::time(nullptr));
    }

    // Black, as behind the page.
    COLORREF DesktopColour() override { return 0; }

    void PollInput() override {
        for (int key = web_next_key(); key >= 0; key = web_next_key())
            window_system::QueueCharacter(static_cast<unsigned char>(key));
        if (web_take_resize()) {
            // The new size is the canvas's next start; the program closes now.
            window_system::QueueRestart();
        }
    }

    void Wait(uint64_t deadlineMs) override {
        if (options_.virtualClock) {
            if (deadlineMs != window_system::NO_DEADLINE &&
                static_cast<double>(ticks_) < web_frames_allowed()) {
                // The clock moves only to the timer's next tick, which follows.
                virtualNowMs_ = std::max(virtualNowMs_, deadlineMs);
                ++ticks_;
                return;
            }
            web_sleep(-1);
            return;
        }
        // A hidden page draws nothing: it sleeps until it is shown, and the
        // timer that is due then draws the frame of that moment.
        while (web_hidden()) web_sleep(-1);
        if (deadlineMs == window_system::NO_DEADLINE) return web_sleep(-1);
        const uint64_t now = NowMs();
        // Until the due time exactly: a wait that ends early waits again.
        if (deadlineMs > now) web_sleep(static_cast<double>(deadlineMs - now));
    }

    // Every window draws straight onto the screen buffer where it lies.
    bool CreateNativeWindow(const WindowView& /*view*/,
                            const window_system::WindowCreation& /*call*/,
                            const WNDCLASSEXA& /*windowClass*/) override {
        return true;
    }
    void DestroyNativeWindow(const WindowView& /*view*/) override {}
    void PlaceNativeWindow(const WindowView& /*view*/) override {}

    window_system::Surface SurfaceOf(const WindowView& view) override {
        return window_system::Surface{screen_.data(), width_,       width_,
                                      height_,        view.screenX, view.screenY};
    }

    void PaintEnded(const WindowView& view, const RECT* changed, int count) override {
        changed_.clear();
        for (int i = 0; i < count; ++i) {
            const int left = std::max(changed[i].left + view.screenX, 0);
            const int top = std::max(changed[i].top + view.screenY, 0);
            const int right = std::min(changed[i].right + view.screenX, width_);
            const int bottom = std::min(changed[i].bottom + view.screenY, height_);
            if (left >= right || top >= bottom) continue;
            ToCanvasPixels(left, top, right, bottom);
            changed_.push_back(RECT{left, top, right, bottom});
        }
        // The canvases' pixels are the whole frame: a put of a band's
        // rectangle shows what changed in it, in one call, not one a row.
        window_system::JoinInBands(changed_);
        areas_.clear();
        for (const RECT& r : changed_)
            areas_.insert(areas_.end(),
                          {static_cast<int>(r.left), static_cast<int>(r.top),
                           static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)});
        if (!areas_.empty())
            web_put(canvasPixels_.data(), width_, height_, areas_.data(),
                    static_cast<int>(areas_.size() / 4));
        if (options_.virtualClock && ticks_ > framesShown_) {
            framesShown_ = ticks_;
            web_frame_shown(static_cast<double>(framesShown_));
        }
    }

  private:
    // The canvas takes bytes R, G, B, A; the screen holds 0x00RRGGBB words.
    void ToCanvasPixels(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width_);
            for (int x = left; x < right; ++x) {
                const uint32_t p = screen_[row + x];
                canvasPixels_[row + x] =
                    0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
            }
        }
    }

    const WebOptions options_;
    int width_ = 1;
    int height_ = 1;
    std::vector<uint32_t> screen_;
    std::vector<uint32_t> canvasPixels_;
    // A paint's changed areas, and the rectangles put for them.
    std::vector<RECT> changed_;
    std::vector<int> areas_;
    uint64_t virtualNowMs_ = 0;
    uint64_t ticks_ = 0;
    uint64_t framesShown_ = 0;
};

}  // namespace

std::unique_ptr<window_system::Backend> MakeWebWindowSystem(const WebOptions& options) {
    return std::make_unique<WebBackend>(options);
}
