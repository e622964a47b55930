// YUV4MPEG2, the uncompressed video that players and encoders read from a
// pipe: 4:2:0 with centred chroma, in the limited range of the BT.601
// matrix that readers assume when a stream names none. An odd width or
// height gives the chroma the half rounded up, its last samples from the
// last column or row alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "hosts/render/image_writers.h"

class Y4mWriter {
  public:
    // Writes the stream's header: frames `intervalMs` apart.
    bool Begin(FILE* file, int width, int height, uint32_t intervalMs);
    bool AddFrame(const Image& image);

  private:
    FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> planes_;  // Y, then Cb, then Cr
};
