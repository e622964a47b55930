// Makes the desktop icons from one rendered frame: each size is the frame
// averaged down in square blocks, then brightened so that its brightest
// pixel is white, since a few stars in a block would otherwise average to
// nearly black.
//   orvelix-shrink-icon FRAME.png SIZE OUTPUT.png
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: orvelix-shrink-icon FRAME.png SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        std::fprintf(stderr, "orvelix-shrink-icon: cannot read %s: %s\n", argv[1], in.message);
        return 1;
    }
    in.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> frame(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, frame.data(), 0, nullptr)) {
        std::fprintf(stderr, "orvelix-shrink-icon: cannot read %s: %s\n", argv[1], in.message);
        return 1;
    }
    const int size = std::atoi(argv[2]);
    const int side = static_cast<int>(std::min(in.width, in.height));
    if (size < 1 || size > side) {
        std::fprintf(stderr, "orvelix-shrink-icon: SIZE must be from 1 to %d\n", side);
        return 2;
    }
    const int block = side / size;
    std::vector<double> sums(static_cast<size_t>(size) * size, 0.0);
    for (int y = 0; y < size * block; ++y)
        for (int x = 0; x < size * block; ++x)
            sums[static_cast<size_t>(y / block) * size + x / block] +=
                frame[static_cast<size_t>(y) * in.width + x];
    const double brightest = std::max(1.0, *std::max_element(sums.begin(), sums.end()));
    std::vector<png_byte> icon(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        icon[i] = static_cast<png_byte>(255.0 * sums[i] / brightest + 0.5);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(size);
    out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr)) {
        std::fprintf(stderr, "orvelix-shrink-icon: cannot write %s: %s\n", argv[3], out.message);
        return 1;
    }
    return 0;
}
