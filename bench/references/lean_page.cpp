// The least the page can cost for the animation: the program's frames on
// support/lean_frame, the touched tiles turned into the canvas's bytes and
// put on one canvas over the whole window, from a timer every 50 ms, as
// the page's own frames come. The browser benchmark holds the page to it.
//   orvelix-lean-page.js, loaded into an empty page
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <vector>

#include "support/lean_frame.h"

// clang-format off
EM_JS(int, lean_page_width, (), { return innerWidth; });
EM_JS(int, lean_page_height, (), { return innerHeight; });

// One canvas over the whole window, its bytes the view `pixels` of wasm's
// memory (RGBA, `width` x `height`).
EM_JS(void, lean_page_open, (const void* pixels, int width, int height), {
    document.body.style.margin = '0';
    document.body.style.background = '#000';
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.display = 'block';
    document.body.appendChild(canvas);
    Module.leanPage = {
        context: canvas.getContext('2d', { alpha: false, desynchronized: true }),
        image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                             width, height),
    };
});

// Puts `count` rectangles (x, y, width, height) of the bytes on the canvas.
EM_JS(void, lean_page_put, (const int* areas, int count), {
    const page = Module.leanPage;
    for (let i = 0; i < count; ++i) {
        const a = (areas >> 2) + 4 * i;
        page.context.putImageData(page.image, 0, 0, HEAP32[a], HEAP32[a + 1], HEAP32[a + 2],
                                  HEAP32[a + 3]);
    }
});
// clang-format on

namespace {

constexpr uint32_t FRAME_MS = 50;

LeanScreen screen;
std::vector<uint32_t> pixels;  // 0x00RRGGBB, as the lean frame writes them
std::vector<uint32_t> bytes;   // the canvas's R, G, B, A
std::vector<LeanRect> touched;
std::vector<int> areas;
uint32_t elapsed = 0;

void Frame(void*) {
    LeanFrame(screen, elapsed);
    elapsed += FRAME_MS;
    LeanTakeTouched(screen, touched);
    areas.clear();
    for (const LeanRect& r : touched) {
        for (int y = r.top; y < r.top + r.height; ++y) {
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(screen.width);
            for (int x = r.left; x < r.left + r.width; ++x) {
                const uint32_t p = pixels[row + x];
                bytes[row + x] =
                    0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
            }
        }
        areas.insert(areas.end(), {r.left, r.top, r.width, r.height});
    }
    if (!areas.empty()) lean_page_put(areas.data(), static_cast<int>(areas.size() / 4));
    emscripten_set_timeout(Frame, FRAME_MS, nullptr);
}

}  // namespace

int main() {
    const int width = lean_page_width(), height = lean_page_height();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    pixels.assign(count, 0);
    bytes.assign(count, 0xFF000000u);
    LeanStart(screen, pixels.data(), width, width, height, 1766400000u);
    lean_page_open(bytes.data(), width, height);
    lean_page_put(std::vector<int>{0, 0, width, height}.data(), 1);
    emscripten_set_timeout(Frame, FRAME_MS, nullptr);
    return 0;
}
