// The frame rate in a corner, as screensaver hacks show it with -fps: a
// small black label with white text such as "20.0 fps", laid by the window
// system's core over the program's pixels at the end of each paint. The
// rate is the paints of the last second or more, measured anew each
// second; nothing shows until the first second has passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Lays the label over every paint from now on, or no longer.
void ShowFrameRate(bool shown);

// The label's text for `framesPerSecond`: one decimal, as "19.9 fps".
std::string FrameRateText(double framesPerSecond);

// The label of `text` with each of its pixels `scale` screen pixels a side:
// its pixels, `width` a row, black behind white glyphs.
struct FrameRateLabel {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
FrameRateLabel MakeFrameRateLabel(const std::string& text, int scale);

// How large the label's pixels are in a window `height` pixels high.
int FrameRateScale(int height);

// Where the label lies: this far from the window's left and bottom edges.
constexpr int FRAME_RATE_MARGIN = 4;
