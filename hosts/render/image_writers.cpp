/*
 * Writes screen images to an open stdio stream as PPM, PNG or animated GIF, the first two in one
 * call and the GIF frame by frame through giflib. A GIF needs Begin, then AddFrame for each frame,
 * then End or Abandon while the stream is open. AddFrame narrows the caller's rectangle to the
 * pixels that differ from previous_; PutFrame encodes it and brings previous_ up to date. The
 * system's reason for a failed GIF write passes from the write callback to the messages through
 * one file-wide variable.
 */
#include "hosts/render/image_writers.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

uint8_t Red(uint32_t p) {
    return static_cast<uint8_t>(p >> 16);
}
uint8_t Green(uint32_t p) {
    return static_cast<uint8_t>(p >> 8);
}
uint8_t Blue(uint32_t p) {
    return static_cast<uint8_t>(p);
}

// `rgb` needs room for 3 * width bytes. The top byte of each word is dropped: 0x00102030 becomes
// the bytes 10 20 30 in hex.
void ToRgb(const uint32_t* row, int width, uint8_t* rgb) {
    for (int x = 0; x < width; ++x) {
        rgb[3 * x] = Red(row[x]);
        rgb[3 * x + 1] = Green(row[x]);
        rgb[3 * x + 2] = Blue(row[x]);
    }
}

// Why the last write of a GIF failed, for the message.
int gifWriteError = 0;

// giflib's output callback; UserData is the FILE given to EGifOpen. A count shorter than asked
// tells giflib that the write failed.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int count) {
    errno = 0;
    const size_t written =
        std::fwrite(bytes, 1, static_cast<size_t>(count), static_cast<FILE*>(gif->UserData));
    // fwrite need not set errno, so EIO stands in and GifFailure still sees a nonzero value.
    if (written != static_cast<size_t>(count)) gifWriteError = errno != 0 ? errno : EIO;
    return static_cast<int>(written);
}

// A failed write says what the system said (giflib reports it under more
// than one code); any other failure, giflib's text.
std::string GifFailure(int code) {
    if (gifWriteError != 0) return std::strerror(gifWriteError);
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF encoding failed";
}

}  // namespace

// Packs one row at a time, so the buffer stays at 3 * width bytes however high the image is.
// `pitch` counts pixels, not bytes.
bool WritePpm(FILE* file, const Image& image) {
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        ToRgb(image.pixels + static_cast<size_t>(y) * image.pitch, image.width, rgb.data());
        if (std::fwrite(rgb.data(), 1, rgb.size(), file) != rgb.size()) return false;
    }
    // The header's fprintf is not checked by itself; the stream's error flag stays set and shows
    // it here.
    return !std::ferror(file);
}

bool WritePng(FILE* file, const Image& image, std::string& error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                             3);
    for (int y = 0; y < image.height; ++y)
        ToRgb(image.pixels + static_cast<size_t>(y) * image.pitch, image.width,
              rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    errno = 0;
    // A row stride of 0 lets libpng derive it from the width, which fits because the rows were
    // packed without gaps.
    if (png_image_write_to_stdio(&png, file, 0, rgb.data(), 0, nullptr) == 0) {
        // A failed write says what the system said.
        error = std::ferror(file) && errno != 0 ? std::strerror(errno) : png.message;
        png_image_free(&png);
        return false;
    }
    return !std::ferror(file);
}

// Rounds to the nearest hundredth, then clamps: 16 ms gives 21 / 10 = 2, while 4 ms gives 0 and so
// 1. The sum is 64-bit because adding 5 near UINT32_MAX would wrap.
int GifDelayOf(uint32_t intervalMs) {
    const uint64_t hundredths = (static_cast<uint64_t>(intervalMs) + 5) / 10;
    return static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(hundredths, 1), 65535));
}

GifWriter::~GifWriter() {
    Abandon();
}

// May be called twice or after End, since a closed writer has a null gif_.
void GifWriter::Abandon() {
    // giflib writes the trailer as it closes, so the file must still be open.
    if (gif_ == nullptr) return;
    int code = 0;
    EGifCloseFile(gif_, &code);
    gif_ = nullptr;
}

// If a step after EGifOpen fails, gif_ stays open until Abandon or the destructor closes it.
bool GifWriter::Begin(FILE* file, int width, int height, std::string& error) {
    int code = 0;
    gifWriteError = 0;
    gif_ = EGifOpen(file, WriteToFile, &code);
    if (gif_ == nullptr) {
        error = GifFailure(code);
        return false;
    }
    width_ = width;
    height_ = height;
    first_ = true;
    previous_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    row_.resize(static_cast<size_t>(width));
    // Looping, delays and transparency are GIF89a extensions, so the version is set before the
    // header goes out.
    EGifSetGifVersion(gif_, true);
    // Every frame brings its own colour table; there is no global one.
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR) {
        error = GifFailure(gif_->Error);
        return false;
    }
    // Loop forever.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        error = GifFailure(gif_->Error);
        return false;
    }
    return true;
}

bool GifWriter::AddFrame(const Image& image, int changedLeft, int changedTop, int changedRight,
                         int changedBottom, int delay, std::string& error) {
    // The first frame is the whole screen, whatever it holds.
    if (first_) return PutFrame(image, 0, 0, width_, height_, delay, error);
    // The exact rectangle of pixels that differ from what the GIF shows.
    int left = changedRight, top = changedBottom, right = changedLeft, bottom = changedTop;
    // The rectangle starts inside out, so the first differing pixel sets all four sides. `right`
    // and `bottom` are one past the last pixel: a lone change at (5, 7) gives 5, 7, 6, 8.
    for (int y = changedTop; y < changedBottom; ++y) {
        const uint32_t* now = image.pixels + static_cast<size_t>(y) * image.pitch;
        const uint32_t* shown = previous_.data() + static_cast<size_t>(y) * width_;
        for (int x = changedLeft; x < changedRight; ++x) {
            if (now[x] == shown[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    // Still inside out, so no pixel differed; an empty input rectangle ends up here too.
    if (left >= right) {
        // Nothing changed: one unchanged pixel keeps the frame and its delay.
        left = top = 0;
        right = bottom = 1;
    }
    return PutFrame(image, left, top, right - left, bottom - top, delay, error);
}

// Encodes the rectangle of `image`; pixels the GIF already shows are left
// transparent, so that a frame costs little more than what moved.
bool GifWriter::PutFrame(const Image& image, int left, int top, int width, int height, int delay,
                         std::string& error) {
    // Read before first_ is cleared: the first frame has nothing beneath it and must draw every
    // pixel.
    const bool keepShown = !first_;
    first_ = false;
    // This frame's new colours, in order of first appearance; with
    // transparency the last index of the table means "unchanged".
    palette_.clear();
    for (int y = top; y < top + height; ++y) {
        const uint32_t* row = image.pixels + static_cast<size_t>(y) * image.pitch;
        const uint32_t* shown = previous_.data() + static_cast<size_t>(y) * width_;
        // No 0x00RRGGBB pixel equals ~0u, so a row's first new pixel is always looked up; the rest
        // of a run of that colour skips the search.
        uint32_t last = ~0u;
        for (int x = left; x < left + width; ++x) {
            if ((keepShown && row[x] == shown[x]) || row[x] == last) continue;
            last = row[x];
            if (std::find(palette_.begin(), palette_.end(), last) != palette_.end()) continue;
            // One of the 256 indices is kept for transparency. The limit is met before anything of
            // this frame is written.
            if (palette_.size() == 255) {
                error = "a frame has more than the 255 colours a GIF frame can hold";
                return false;
            }
            palette_.push_back(last);
        }
    }
    const size_t transparent = palette_.size();
    // A GIF colour table holds a power of two entries, at least 2. Three colours and the
    // transparent index fill 4, so 2 bits; four colours need 5, so 3 bits and a table of 8.
    int bits = 1;
    while ((1u << bits) < transparent + 1) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (map == nullptr) {
        error = "GIF encoder out of memory";
        return false;
    }
    for (size_t i = 0; i < palette_.size(); ++i)
        map->Colors[i] = GifColorType{Red(palette_[i]), Green(palette_[i]), Blue(palette_[i])};

    GraphicsControlBlock control{};
    // Each frame stays under the next, which lets transparent pixels show the earlier picture.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = keepShown ? static_cast<int>(transparent) : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok =
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_ERROR &&
        EGifPutImageDesc(gif_, left, top, width, height, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    for (int y = top; ok && y < top + height; ++y) {
        const uint32_t* row = image.pixels + static_cast<size_t>(y) * image.pitch;
        uint32_t* shown = previous_.data() + static_cast<size_t>(y) * width_;
        size_t index = 0;
        uint32_t last = ~0u;
        for (int x = left; x < left + width; ++x) {
            // The same test as in the first pass, so every colour looked up below is in palette_.
            // It must come before shown[x] is overwritten.
            if (keepShown && row[x] == shown[x]) {
                row_[static_cast<size_t>(x - left)] = static_cast<GifByteType>(transparent);
                continue;
            }
            if (row[x] != last) {
                last = row[x];
                index = static_cast<size_t>(std::find(palette_.begin(), palette_.end(), last) -
                                            palette_.begin());
            }
            row_[static_cast<size_t>(x - left)] = static_cast<GifByteType>(index);
            shown[x] = row[x];
        }
        ok = EGifPutLine(gif_, row_.data(), width) != GIF_ERROR;
    }
    if (!ok) error = GifFailure(gif_->Error);
    return ok;
}

// Needs a successful Begin. The close writes the trailer, so a write error can appear this late;
// gif_ is cleared either way, so a later Abandon does not close it again.
bool GifWriter::End(std::string& error) {
    int code = 0;
    const int result = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (result == GIF_ERROR) {
        error = GifFailure(code);
        return false;
    }
    return true;
}
