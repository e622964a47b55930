/*
 * Turns the command line into a checked RenderOptions, or into an error text, and builds the help
 * text and the names of per-frame files. ParseRenderOptions lets ReadCommandLine hand options and
 * OUTPUT to two callbacks, then derives the output kind from OUTPUT's name, checks the screen and
 * the video options against that kind, and last plans a video's frame count. VALUE_OPTIONS and the
 * settings rows serve both the parsing and the help, so an option added to a table reaches both.
 */
#include "hosts/render/render_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/common/option_reader.h"
#include "hosts/render/video_encoder.h"
#include "platform/posix/printable.h"

namespace {

// Ignores the case of `text` but not of `ending`, which must be given in lower case: "Orbit.GIF"
// ends with ".gif". The length test keeps the index below from wrapping under zero.
bool EndsWith(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values other than EOF, hence the cast for bytes above
        // 127.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i])
            return false;
    }
    return true;
}

// Splits a per-frame name around its one integer conversion: '%', an
// optional '0', an optional width of at most two digits, then 'd'. "%%"
// stands for '%'. Any other '%' is an error, so the name never reaches a
// formatting function.
enum class Pattern { None, One, Bad };
// Fills `pattern` as it goes, so its contents count only when the result is not Bad.
// "a%%b-%04d.png" gives before "a%b-", zeros true, width 4 and after ".png"; a name without a
// conversion lands in `before` as a whole.
Pattern ScanPattern(const std::string& name, FrameNamePattern& pattern) {
    pattern = FrameNamePattern{};
    int conversions = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        std::string& text = conversions == 0 ? pattern.before : pattern.after;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // j runs over the digits after the '%'. At most two may stand there, a leading zero
        // included: for "%04d" j - i is 3 at the 'd', while three digits make it 4 and the name is
        // refused. A '%' at the very end runs j past the name and is refused too.
        size_t j = i + 1;
        while (j < name.size() && j - i <= 3 && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        if (j >= name.size() || name[j] != 'd' || j - i > 3) return Pattern::Bad;
        pattern.zeros = name[i + 1] == '0';
        // A plain "%d" has no digits to convert, and stoul would throw on the empty text; width 0
        // means no padding.
        pattern.width = j > i + 1 ? std::stoul(name.substr(i + 1, j - i - 1)) : 0;
        ++conversions;
        // Leaves i on the 'd', and the loop's own step moves past it.
        i = j;
    }
    // A second conversion is counted rather than refused at once, so the whole name is scanned
    // first.
    if (conversions > 1) return Pattern::Bad;
    return conversions == 1 ? Pattern::One : Pattern::None;
}

// One of the renderer's own options: its name, its range, where it goes
// and its help (nothing for --help and --version, which take no value).
struct ValueOption {
    // `store` is called with a value that has passed the test against `low` and `high`, so the
    // casts in the table lose nothing as long as `high` fits the field. A null `usage` keeps the
    // row out of the usage line and a null `help` out of the option list; --width and --height
    // share one line written by hand in RenderUsage.
    OptionRow row;
    uint64_t low, high;
    void (*store)(RenderOptions&, uint64_t);
    const char* usage;
    const char* help;
};

const ValueOption VALUE_OPTIONS[] = {
    {{"width", required_argument, 0, nullptr},
     1,
     INT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.width = static_cast<int32_t>(v); },
     "--width W",
     nullptr},
    {{"height", required_argument, 0, nullptr},
     1,
     INT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.height = static_cast<int32_t>(v); },
     "--height H",
     nullptr},
    {{"frames", required_argument, 0, nullptr},
     1,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) {
         o.frames = static_cast<uint32_t>(v);
         // Tells a given count from the default, so that PlanVideoFrames leaves --frames 200
         // alone.
         o.framesGiven = true;
     },
     "--frames N",
     "frames from the start (default 200; a video: one orbit)"},
    {{"start-tick", required_argument, 0, nullptr},
     0,
     UINT32_MAX,
     [](RenderOptions& o, uint64_t v) { o.startTick = static_cast<uint32_t>(v); },
     "--start-tick T",
     "the tick count of the first tick, 0 to 4294967295 (default 0)"},
    {{"quality", required_argument, 0, nullptr},
     0,
     100,
     [](RenderOptions& o, uint64_t v) {
         o.quality = static_cast<int>(v);
         // Lets CheckVideoOptions refuse --quality for the wrong kind of output, even when the
         // value equals the default.
         o.qualityGiven = true;
     },
     "--quality Q",
     "a .webm's or .mp4's quality, 0 to 100 (default 60)"},
    {{"help", no_argument, 'h', nullptr}, 0, 0, nullptr, nullptr, nullptr},
    {{"version", no_argument, 0, nullptr}, 0, 0, nullptr, nullptr, nullptr},
};
constexpr int OPTION_COUNT = sizeof VALUE_OPTIONS / sizeof VALUE_OPTIONS[0];

// The settings the renderer takes, in the table's order.
const std::vector<const SettingRow*>& RenderSettings() {
    // Built at the first call and kept, so the returned reference stays valid between the parsing
    // and the help.
    static const std::vector<const SettingRow*> rows = SettingsOn(ON_RENDER);
    return rows;
}

// Reads `value` for `option` into `options`; on failure `error` says why.
bool StoreValue(const ValueOption& option, const std::string& value, RenderOptions& options,
                std::string& error) {
    uint64_t v = 0;
    // The range in the message comes from the same row as the test, so the two cannot drift apart.
    if (ReadWholeNumber(value, option.low, option.high, v)) {
        option.store(options, v);
        return true;
    }
    error = "--" + std::string(option.row.name) + " takes a whole number from " +
            std::to_string(option.low) + " to " + std::to_string(option.high) + ", not " +
            Quoted(value);
    return false;
}

// The outputs, by the end of OUTPUT's name.
struct OutputFormat {
    // In lower case, as EndsWith needs.
    const char* ending;
    OutputKind kind;
};
// No ending here is the tail of another, so at most one row matches a name. The order is the one
// the error message lists them in.
const OutputFormat OUTPUT_FORMATS[] = {
    {".gif", OutputKind::Gif},   {".png", OutputKind::Png}, {".ppm", OutputKind::Ppm},
    {".webm", OutputKind::Webm}, {".mp4", OutputKind::Mp4}, {".mkv", OutputKind::Mkv},
    {".y4m", OutputKind::Y4m},
};

// What OUTPUT's name says of the output; on failure `error` says why.
bool ReadOutputName(RenderOptions& options, std::string& error) {
    // Standard output has no name to scan, so the ending and pattern checks are skipped.
    if (options.output == "-") {
        options.kind = OutputKind::Y4m;
        options.toStandardOutput = true;
        return true;
    }
    const OutputFormat* format = nullptr;
    for (const OutputFormat& f : OUTPUT_FORMATS)
        if (EndsWith(options.output, f.ending)) format = &f;
    if (format == nullptr) {
        std::string endings;
        for (const OutputFormat& f : OUTPUT_FORMATS)
            endings += std::string(endings.empty() ? "" : ", ") + f.ending;
        error = "OUTPUT " + Quoted(options.output) + " must end in one of " + endings +
                ", or be - for YUV4MPEG2 on standard output";
        return false;
    }
    options.kind = format->kind;
    // An empty answer means that this kind can be written; anything else is the start of the
    // message.
    const std::string missing = VideoEncoderMissing(options.kind);
    if (!missing.empty()) {
        error = missing + ": OUTPUT " + Quoted(options.output) + " cannot be written";
        return false;
    }
    // The ending was tested on the raw name, before "%%" is reduced to '%'. For a per-frame output
    // options.output keeps its raw form and the parsed parts go to framePattern, from which each
    // name is built.
    const Pattern pattern = ScanPattern(options.output, options.framePattern);
    if (pattern == Pattern::Bad) {
        error = "OUTPUT " + Quoted(options.output) +
                " may hold one %d (with an optional width such as %04d) and %% for '%', "
                "nothing else after a '%'";
        return false;
    }
    options.perFrame = pattern == Pattern::One;
    // One file: its name with each %% as the '%' it stands for.
    if (!options.perFrame) options.output = options.framePattern.before;
    if (options.perFrame && (options.kind == OutputKind::Gif || IsVideo(options.kind))) {
        error = std::string(options.kind == OutputKind::Gif ? "a GIF" : "a video") +
                " holds every frame already: OUTPUT " + Quoted(options.output) + " has a %d";
        return false;
    }
    return true;
}

// What the chosen output takes of the renderer's own options.
bool CheckVideoOptions(const RenderOptions& options, std::string& error) {
    // Relies on ReadOutputName having set the kind. Webm and Mp4 are the kinds that take a
    // quality; anything else ends here if one was given.
    if (options.qualityGiven && options.kind != OutputKind::Webm &&
        options.kind != OutputKind::Mp4) {
        error = "--quality is for .webm and .mp4; " +
                std::string(IsVideo(options.kind) ? "this video is" : "the frames are") +
                " written without loss";
        return false;
    }
    // The limits below concern videos; stills and GIFs are done.
    if (!IsVideo(options.kind)) return true;
    if (options.settings.value[SETTING_INTERVAL] > INT32_MAX) {
        error = "a video's --interval is at most 2147483647 ms";
        return false;
    }
    // 4:2:0 keeps one colour for each 2 x 2 block; H.264 takes only whole
    // blocks.
    if (options.kind == OutputKind::Mp4 && (options.width % 2 != 0 || options.height % 2 != 0)) {
        error = "an .mp4 (H.264 in 4:2:0) is an even number of pixels wide and high, not " +
                std::to_string(options.width) + " x " + std::to_string(options.height) +
                "; .webm, .mkv and .y4m take any size";
        return false;
    }
    return true;
}

// A video without --frames: the second orbit, when it is a whole number
// of intervals, so that its last frame is followed by its first; else an
// orbit's worth from the start, and `loopNote` says why.
void PlanVideoFrames(RenderOptions& options) {
    // A given --frames is taken as it is, from the first frame and without a loop note.
    if (!IsVideo(options.kind) || options.framesGiven) return;
    const uint64_t period = options.settings.value[SETTING_PERIOD];
    const uint64_t interval = options.settings.value[SETTING_INTERVAL];
    // Rounds up, so that a partial last interval still gets its frame: 1000 ms at 30 ms gives 1029
    // / 30 = 34 frames. The interval must not be 0. The cap at half of UINT32_MAX keeps skipped
    // and written frames together within 32 bits.
    const uint64_t frames = std::min<uint64_t>((period + interval - 1) / interval, UINT32_MAX / 2);
    options.frames = static_cast<uint32_t>(frames);
    if (period % interval == 0) {
        // Skips as many frames as it writes: 1000 ms at 40 ms runs 50 frames and keeps the last
        // 25.
        options.skippedFrames = options.frames;
        return;
    }
    options.loopNote = "the period of " + std::to_string(period) + " ms is not a whole number of " +
                       std::to_string(interval) +
                       " ms intervals, so the video does not loop "
                       "seamlessly: " +
                       std::to_string(frames) + " frames from the start";
}

// Whether the screen fits what the output can hold.
bool CheckScreen(const RenderOptions& options, std::string& error) {
    // Both sides are at most INT32_MAX, so the product times 4 still fits in 64 bits; in 32 bits
    // it could wrap and pass the test.
    const uint64_t bytes =
        static_cast<uint64_t>(options.width) * static_cast<uint64_t>(options.height) * 4;
    if (bytes > MAX_SCREEN_BYTES) {
        error = "a screen of " + std::to_string(options.width) + " x " +
                std::to_string(options.height) + " takes more than 1 GiB of pixels";
        return false;
    }
    // The GIF screen descriptor stores each side in 16 bits.
    if (options.kind == OutputKind::Gif &&
        (options.width > MAX_GIF_SIDE || options.height > MAX_GIF_SIDE)) {
        error = "a GIF is at most 65535 pixels wide and high; use .png or .ppm for " +
                std::to_string(options.width) + " x " + std::to_string(options.height);
        return false;
    }
    // libpng's default limit for either side is also 1000000, so a wider or higher image is turned
    // away before any rendering.
    if (options.kind == OutputKind::Png &&
        (options.width > MAX_PNG_SIDE || options.height > MAX_PNG_SIDE)) {
        error = "a PNG is at most 1000000 pixels wide and high; use .ppm for " +
                std::to_string(options.width) + " x " + std::to_string(options.height);
        return false;
    }
    return true;
}

}  // namespace

bool IsVideo(OutputKind kind) {
    return kind == OutputKind::Webm || kind == OutputKind::Mp4 || kind == OutputKind::Mkv ||
           kind == OutputKind::Y4m;
}

// Pads on the left and never shortens: index 7 gives "0007" for %04d and "  7" for %3d, and 12345
// stays whole under %04d.
std::string FrameFileName(const FrameNamePattern& pattern, uint32_t index) {
    std::string digits = std::to_string(index);
    if (digits.size() < pattern.width)
        digits.insert(0, pattern.width - digits.size(), pattern.zeros ? '0' : ' ');
    return pattern.before + digits + pattern.after;
}

// Does not look at the scan's result, so `pattern` must be a name with exactly one conversion.
std::string FrameFileName(const std::string& pattern, uint32_t index) {
    FrameNamePattern parsed;
    ScanPattern(pattern, parsed);
    return FrameFileName(parsed, index);
}

// The lines written by hand in RenderUsage start their descriptions at this column too, so a
// change here means respacing them.
constexpr size_t HELP_COLUMN = 25;

std::string RenderUsage() {
    // The usage line, wrapped under its first option.
    std::string text = "usage: orvelix-render";
    size_t lineStart = 0;
    // Starts a new line when the item and the space before it would take the line past 86
    // characters. The 21 spaces match the length of "usage: orvelix-render", so wrapped items line
    // up with the first one.
    const auto add = [&](const std::string& item) {
        if (text.size() - lineStart + 1 + item.size() > 86) {
            text += "\n";
            lineStart = text.size();
            text += std::string(21, ' ');
        }
        text += " " + item;
    };
    for (const ValueOption& option : VALUE_OPTIONS)
        if (option.usage != nullptr) add("[" + std::string(option.usage) + "]");
    for (const SettingRow* row : RenderSettings())
        add("[--" + std::string(row->name) + " " + row->valueName + "]");
    // Without brackets, unlike the options, because it must be given.
    add("OUTPUT");
    text +=
        "\n\nRuns the animation on a screen in memory and writes what it shows.\n\n"
        "  --width W, --height H  the screen in pixels (default 1024 x 768)\n";
    for (const ValueOption& option : VALUE_OPTIONS)
        if (option.help != nullptr) text += HelpLine(option.usage, option.help, HELP_COLUMN);
    for (const SettingRow* row : RenderSettings())
        text += HelpLine("--" + std::string(row->name) + " " + row->valueName,
                         SettingHelp(*row, ON_RENDER), HELP_COLUMN);
    // The rate factors quoted in the text follow from the default quality of 60: 40% of 63 is 25.2
    // and 40% of 51 is 20.4, hence 25 and 20. A new default changes those numbers as well.
    return text +
           "  --help, --version      this text, or the version\n"
           "\n"
           "The clock is virtual: the interval is the time between frames in the animation,\n"
           "the seed is the calendar second the program starts at, and the background is\n"
           "the desktop's colour behind the window.\n"
           "\n"
           "OUTPUT ending in .gif is an animated GIF of all frames; .png or .ppm is the last\n"
           "frame, or one file per frame when the name holds a %d such as frame-%04d.png.\n"
           "A %% in OUTPUT stands for a '%'. A video holds every frame at 1000 / interval\n"
           "frames a second: .webm is VP9, .mp4 H.264 (an even width and height), .mkv\n"
           "FFV1, which keeps every pixel, .y4m YUV4MPEG2, and - that on standard output.\n"
           "Without --frames a video is one orbit that loops: the frames of the second\n"
           "orbit, the last followed by the first as in the animation. --quality Q, from\n"
           "0 (smallest) to 100 (best), is the constant rate factor at (100 - Q)% of the\n"
           "codec's scale: VP9's 0 to 63 (25 by default), H.264's 0 to 51 (20).\n"
           "\n"
           "  orvelix-render --width 1920 --height 1080 --seed 42 orbit.webm\n"
           "  orvelix-render --width 1920 --height 1080 --seed 42 orbit.mp4\n"
           "  orvelix-render --width 1920 --height 1080 --seed 42 orbit.mkv\n"
           "  orvelix-render --width 1280 --height 720 - | mpv -\n"
           "  mpv --loop --no-audio --fullscreen orbit.webm   (the loop as a wallpaper)\n"
           "\n"
           "A file appears only when it is complete: it is written beside its final name\n"
           "(as .NAME.orvelix-partial-XXXXXX) and renamed into place. A file it replaces\n"
           "keeps its permissions; a symbolic link is followed and the file it points to is\n"
           "replaced, the link kept; a FIFO or a device is written to directly.\n"
           "Exit codes: 0 done, 1 an output could not be written or memory ran out,\n"
           "2 bad arguments.\n";
}

ParseResult ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                               std::string& error) {
    std::vector<OptionRow> rows;
    // Copied in table order, so the row number handed to the callback below is also an index into
    // VALUE_OPTIONS.
    for (const ValueOption& option : VALUE_OPTIONS) rows.push_back(option.row);
    bool haveOutput = false;
    ParseResult asked = ParseResult::Run;
    const auto option = [&](int row, const char* value) {
        const ValueOption& chosen = VALUE_OPTIONS[row];
        if (std::strcmp(chosen.row.name, "help") == 0) asked = ParseResult::Help;
        if (std::strcmp(chosen.row.name, "version") == 0) asked = ParseResult::Version;
        // Must come before StoreValue, since --help and --version have a null `store`.
        if (asked != ParseResult::Run) return Taken::Stop;
        return StoreValue(chosen, value, options, error) ? Taken::Next : Taken::Fail;
    };
    const auto argument = [&](const char* value) {
        // The flag, not an empty options.output, marks a name as seen, so an empty argument counts
        // as an OUTPUT too.
        if (haveOutput) {
            error = "more than one OUTPUT: " + Quoted(options.output) + " and " + Quoted(value);
            return Taken::Fail;
        }
        options.output = value;
        haveOutput = true;
        return Taken::Next;
    };
    const CommandLine line{argc, argv, rows.data(), OPTION_COUNT};
    if (!ReadCommandLine(line, RenderSettings(), ON_RENDER, options.settings, option, argument,
                         error))
        return ParseResult::Error;
    // Comes before the test for OUTPUT, so that --help works on its own.
    if (asked != ParseResult::Run) return asked;

    if (!haveOutput) {
        error = "no OUTPUT file given (try --help)";
        return ParseResult::Error;
    }
    // The order matters: ReadOutputName sets the kind that the two checks read, and the first
    // failure stops the chain with its own message in `error`.
    if (!ReadOutputName(options, error) || !CheckScreen(options, error) ||
        !CheckVideoOptions(options, error))
        return ParseResult::Error;
    // Last, because it needs the output kind and the final settings, whatever their order on the
    // command line.
    PlanVideoFrames(options);
    return ParseResult::Run;
}
