// The frame rate in a corner, as screensaver hacks show it with -fps: a
// label of the background's colour with text such as "20.0 fps" about a
// fiftieth of the window's height, white (black on a light background),
// laid by the window
// system's core over the program's pixels at the end of each paint. The
// rate is the paints of the last second or more, measured anew each
// second; nothing shows until the first second has passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/window_system.h"

// Lays the label over every paint from now on, or no longer, on `paper`
// (the background, 0x00RRGGBB).
void ShowFrameRate(bool shown, uint32_t paper = 0);

// The overlay ShowFrameRate lays: counts the paint at `nowMs`, measures
// each second, and answers the label once there is a rate to show.
bool LayFrameRateLabel(const window_system::WindowView& window, uint64_t nowMs,
                       window_system::OverlayImage& image);

// The label's text for `framesPerSecond`: one decimal, as "19.9 fps".
std::string FrameRateText(double framesPerSecond);

// The label of `text` with each of its pixels `scale` screen pixels a side:
// its pixels, `width` a row, glyphs of InkOn(paper) on `paper`.
struct FrameRateLabel {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
FrameRateLabel MakeFrameRateLabel(const std::string& text, int scale, uint32_t paper = 0);

// The text's colour on `paper`: white, or black where white would not show.
uint32_t InkOn(uint32_t paper);

// How large the label's pixels are in a window `height` pixels high: its
// glyphs, seven pixels high, a fiftieth of the window's height, rounded.
int FrameRateScale(int height);

// How many of the label's pixels its glyphs are high.
constexpr int FRAME_RATE_GLYPH_HEIGHT = 7;

// Where the label lies: this far from the window's left and bottom edges.
constexpr int FRAME_RATE_MARGIN = 4;
