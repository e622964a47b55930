// Writes the window manager's icon of the X11 window system (_NET_WM_ICON)
// as C++ from the desktop icons: for each icon its width, its height, then
// its pixels as 0xAARRGGBB, row after row, as the property holds them.
//   orvelix-icon-source OUTPUT.cpp ICON.png...
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: orvelix-icon-source OUTPUT.cpp ICON.png...\n", stderr);
        return 2;
    }
    std::vector<unsigned long> data;
    for (int i = 2; i < argc; ++i) {
        png_image in{};
        in.version = PNG_IMAGE_VERSION;
        std::vector<png_byte> grey;
        if (png_image_begin_read_from_file(&in, argv[i])) {
            in.format = PNG_FORMAT_GRAY;
            grey.resize(PNG_IMAGE_SIZE(in));
        }
        if (grey.empty() || !png_image_finish_read(&in, nullptr, grey.data(), 0, nullptr)) {
            std::fprintf(stderr, "orvelix-icon-source: cannot read %s: %s\n", argv[i], in.message);
            return 1;
        }
        data.push_back(in.width);
        data.push_back(in.height);
        for (const png_byte level : grey) data.push_back(0xFF000000ul | 0x010101ul * level);
    }
    // Beside its final name until it is whole.
    const std::string output = argv[1], partial = output + ".partial";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    std::fputs(
        "// Made by orvelix-icon-source from the desktop icons.\n"
        "#include \"platform/x11/x11_icon.h\"\n\n"
        "const unsigned long WINDOW_ICON[] = {\n",
        out);
    for (size_t i = 0; i < data.size(); ++i)
        std::fprintf(out, "%s0x%lx,%s", i % 8 == 0 ? "    " : "", data[i], i % 8 == 7 ? "\n" : " ");
    std::fprintf(out, "\n};\nconst int WINDOW_ICON_LENGTH = %zu;\n", data.size());
    if (std::fclose(out) != 0 || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
