// The differential dot renderer: brings the window from the frame in
// previousImages to the frame in currentImages, touching only the image
// points that moved.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The colour a pixel takes when a dot leaves it: black, or the colour
// chosen to lie behind the stars, so that a chosen background keeps no
// trace of where the dots have been.
extern COLORREF eraseColour;

// The entries a paint draws, noted while its erasures are made: one entry
// per image, made with the image buffers.
extern uint32_t* paintList;

// Paints on `hdc`, the device context of an open paint, then swaps the two
// image buffers so that previousImages describes the screen again.
void PaintFrame(HDC hdc);

// The colour of grey level `brightness`: red, green and blue all equal.
constexpr COLORREF GreyOf(int brightness) {
    return static_cast<COLORREF>(brightness & 0xFF) * 0x010101u;
}
