// Still images and animated GIFs of the screen. Pixels are 0x00RRGGBB
// words, `pitch` words a row.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Image {
    const uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

// Binary P6.
bool WritePpm(FILE* file, const Image& image);
bool WritePng(FILE* file, const Image& image, std::string& error);

// An animated GIF, looping forever, written frame by frame: the first frame
// is the whole screen and every later one only the rectangle that changed.
class GifWriter {
  public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    bool Begin(FILE* file, int width, int height, std::string& error);
    // Adds `image` (the whole screen), shown for `delay` hundredths of a
    // second; `changed` bounds what may differ from the previous frame.
    bool AddFrame(const Image& image, int changedLeft, int changedTop, int changedRight,
                  int changedBottom, int delay, std::string& error);
    bool End(std::string& error);
    // Lets go of an unfinished GIF while its file is still open.
    void Abandon();

  private:
    bool PutFrame(const Image& image, int left, int top, int width, int height, int delay,
                  std::string& error);

    GifFileType* gif_ = nullptr;
    std::vector<uint32_t> previous_;  // the screen as the GIF shows it so far
    int width_ = 0;
    int height_ = 0;
    bool first_ = true;
    std::vector<GifByteType> row_;
    std::vector<uint32_t> palette_;
};

// GIF delays are in hundredths of a second, 16 bits, and at least 1.
int GifDelayOf(uint32_t intervalMs);
