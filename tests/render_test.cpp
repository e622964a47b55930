// orvelix-render: its command line, its files, and frames that are exactly
// the program's pixels.
#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/render/image_writers.h"
#include "hosts/render/render_options.h"
#include "hosts/render/video_encoder.h"
#include "hosts/render/y4m_writer.h"
#include "sim/lens_orbit.h"
#include "sim/random.h"
#include "sim/star_field.h"

// Tests the render tool at two levels: the option parser and the GIF delay rule are called in
// process, while the rest runs the built binary as a child process and judges its exit code,
// captured output and the files it leaves. Render hands arguments straight to the binary and Shell
// goes through /bin/sh; both end in Spawn. For the pixel tests, Args turns a Case into a command
// line and Replay turns the same Case into expected frames, which are compared with the tool's
// decoded files. Replay works through the simulation's globals in the test process, so calls to it
// cannot overlap.
extern char** environ;

namespace {

// ---- the command line, in process ----

ParseResult Parse(std::vector<std::string> args, RenderOptions& options, std::string& error) {
    // The program name takes the place of argv[0], as in a real main. args is this function's own
    // copy, so the caller's list keeps its contents.
    args.insert(args.begin(), "orvelix-render");
    // The pointers are collected only after the insert above, which may move the strings. They
    // point into args, so they hold until this function returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Unlike a real main's argv, this array has no null pointer after the last argument, so the
    // count is the parser's only bound.
    return ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(RenderOptions, DefaultsAndEveryOption) {
    RenderOptions o;
    std::string error;
    ASSERT_EQ(Parse({"out.gif"}, o, error), ParseResult::Run) << error;
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_EQ(o.frames, 200u);
    EXPECT_EQ(o.settings.value[SETTING_INTERVAL], 50u);
    EXPECT_EQ(o.startTick, 0u);
    EXPECT_EQ(o.settings.value[SETTING_BACKGROUND], 0u);
    EXPECT_FALSE(o.settings.given[SETTING_SEED]);
    EXPECT_EQ(o.kind, OutputKind::Gif);

    RenderOptions all;
    ASSERT_EQ(Parse({"--width", "7", "--height=9", "--seed", "4294967295", "--frames", "3",
                     "--interval=4294967295", "--start-tick", "0", "--background", "a0B1c2", "--",
                     "-frame-%05d.PPM"},
                    all, error),
              ParseResult::Run)
        << error;
    EXPECT_EQ(all.width, 7);
    EXPECT_EQ(all.height, 9);
    EXPECT_EQ(all.settings.value[SETTING_SEED], 4294967295u);
    EXPECT_TRUE(all.settings.given[SETTING_SEED]);
    EXPECT_EQ(all.frames, 3u);
    EXPECT_EQ(all.settings.value[SETTING_INTERVAL], 4294967295u);
    EXPECT_EQ(all.settings.value[SETTING_BACKGROUND], 0xA0B1C2u);
    EXPECT_EQ(all.kind, OutputKind::Ppm);
    EXPECT_TRUE(all.perFrame);
    RenderOptions settings;
    ASSERT_EQ(
        Parse({"--stars", "9", "--period", "1.5", "--mass=2.25", "--pixel-size", "4", "a.gif"},
              settings, error),
        ParseResult::Run)
        << error;
    EXPECT_EQ(settings.settings.value[SETTING_STARS], 9u);
    EXPECT_EQ(settings.settings.value[SETTING_PERIOD], 1500u);
    EXPECT_EQ(MassOfThousandths(settings.settings.value[SETTING_MASS]), 2.25);
    EXPECT_EQ(settings.settings.value[SETTING_PIXEL_SIZE], 4u);
    EXPECT_EQ(FrameFileName(all.output, 42), "-frame-00042.PPM");
    EXPECT_EQ(FrameFileName("a%%b%3d.png", 7), "a%b  7.png");
    // A name without %d is one file, each %% in it a '%'.
    RenderOptions literal;
    ASSERT_EQ(Parse({"100%%-a.png"}, literal, error), ParseResult::Run) << error;
    EXPECT_FALSE(literal.perFrame);
    EXPECT_EQ(literal.output, "100%-a.png");

    EXPECT_EQ(Parse({"--help"}, o, error), ParseResult::Help);
    EXPECT_EQ(Parse({"x.png", "--version"}, o, error), ParseResult::Version);
}

// A video without --frames is the second orbit when an orbit is a whole
// number of intervals, else an orbit's worth from the start, said in a
// line; --frames keeps its meaning.
TEST(RenderOptions, AVideosFramesAreOneOrbitThatLoops) {
    struct Case {
        std::vector<std::string> args;
        OutputKind kind;
        uint32_t frames, skipped;
        bool noted;
    };
    const Case cases[] = {
        {{"a.y4m"}, OutputKind::Y4m, 200, 200, false},
        {{"--period", "2", "a.Y4M"}, OutputKind::Y4m, 40, 40, false},
        {{"--interval", "30", "--period", "1.5", "-"}, OutputKind::Y4m, 50, 50, false},
        {{"--interval", "30", "a.y4m"}, OutputKind::Y4m, 334, 0, true},
        {{"--interval", "1000", "--period", "600", "a.y4m"}, OutputKind::Y4m, 600, 600, false},
        {{"--frames", "7", "a.y4m"}, OutputKind::Y4m, 7, 0, false},
        {{"--frames", "7", "--interval", "30", "a.y4m"}, OutputKind::Y4m, 7, 0, false},
        {{"a.gif"}, OutputKind::Gif, 200, 0, false},
        {{"--period", "2", "a.gif"}, OutputKind::Gif, 200, 0, false},
#if defined(ORVELIX_HAVE_FFMPEG)
        {{"a.webm"}, OutputKind::Webm, 200, 200, false},
        {{"--quality", "0", "a.mp4"}, OutputKind::Mp4, 200, 200, false},
        {{"--period", "3", "a.mkv"}, OutputKind::Mkv, 60, 60, false},
#endif
    };
    for (const Case& c : cases) {
        RenderOptions o;
        std::string error;
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        ASSERT_EQ(Parse(c.args, o, error), ParseResult::Run) << joined << ": " << error;
        EXPECT_EQ(o.kind, c.kind) << joined;
        EXPECT_EQ(o.frames, c.frames) << joined;
        EXPECT_EQ(o.skippedFrames, c.skipped) << joined;
        EXPECT_EQ(!o.loopNote.empty(), c.noted) << joined << ": " << o.loopNote;
        EXPECT_EQ(o.toStandardOutput, c.args.back() == "-") << joined;
    }
}

// YUV4MPEG2 as a reader takes it: the header with the exact rate, then
// for each frame the full-size Y plane and the Cb and Cr planes of half
// the size rounded up, in the limited range of BT.601.
TEST(Y4m, HeaderPlanesAndTheGreysLevels) {
    const uint32_t pixels[] = {0x000000, 0xFFFFFF, 0x808080,  //
                               0xFF0000, 0xFFFFFF, 0x0000FF,  //
                               0x000000, 0x404040, 0x00FF00};
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&bytes, &size);
    ASSERT_NE(memory, nullptr);
    Y4mWriter writer;
    ASSERT_TRUE(writer.Begin(memory, 3, 3, 30));
    ASSERT_TRUE(writer.AddFrame(Image{pixels, 3, 3, 3}));
    std::fclose(memory);
    const std::string data(bytes, size);
    std::free(bytes);
    const std::string header =
        "YUV4MPEG2 W3 H3 F100:3 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\nFRAME\n";
    ASSERT_EQ(data.substr(0, header.size()), header);
    ASSERT_EQ(data.size(), header.size() + 9 + 2 * 4);
    const auto at = [&](size_t i) {
        return static_cast<int>(static_cast<uint8_t>(data[header.size() + i]));
    };
    // Y: black 16, white 235, the greys between, pure colours by the matrix.
    const int luma[] = {16, 235, 126, 82, 235, 41, 16, 71, 144};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(at(static_cast<size_t>(i)), luma[i]) << "pixel " << i;
    // Cb and Cr: the top left block mixes red into greys; the last column
    // and row are blocks of their own pixels.
    EXPECT_EQ(at(9), 119);   // Cb of black, white, red, white
    EXPECT_EQ(at(10), 184);  // Cb of grey and blue
    EXPECT_EQ(at(11), 128);  // Cb of black and grey: no colour
    EXPECT_EQ(at(12), 54);   // Cb of green
    EXPECT_EQ(at(13), 156);  // Cr of black, white, red, white
    EXPECT_EQ(at(14), 119);  // Cr of grey and blue
    EXPECT_EQ(at(15), 128);
    EXPECT_EQ(at(16), 34);
}

TEST(RenderOptions, BadArgumentsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // what the one-line error must mention
    };
    const Case cases[] = {
        {{"--colour", "1", "a.png"}, "unknown option '--colour'"},
        {{"-w", "1", "a.png"}, "unknown option '-w'"},
        {{"--s", "1", "a.png"},
         "'--s' is short for more than one option: --start-tick, --stars and --seed"},
        {{"a.png", "--width"}, "--width needs a value"},
        {{"--width", "wide", "a.png"}, "'wide'"},
        {{"--width", "12px", "a.png"}, "'12px'"},
        {{"--height", "+5", "a.png"}, "'+5'"},
        {{"--height", "-5", "a.png"}, "'-5'"},
        {{"--height", " 5", "a.png"}, "' 5'"},
        {{"--frames", "", "a.png"}, "--frames"},
        {{"--width", "0", "a.png"}, "from 1 to 2147483647"},
        {{"--height=0", "a.png"}, "--height"},
        {{"--width", "2147483648", "a.png"}, "--width"},
        {{"--seed", "4294967296", "a.png"}, "--seed"},
        {{"--frames", "0", "a.png"}, "--frames"},
        {{"--interval", "0", "a.png"}, "--interval"},
        {{"--start-tick", "99999999999999999999", "a.png"}, "--start-tick"},
        {{"--background", "12345", "a.png"}, "six hex digits"},
        {{"--background", "1234567", "a.png"}, "six hex digits"},
        {{"--background", "12345G", "a.png"}, "six hex digits"},
        {{"--background", "#12345", "a.png"}, "six hex digits"},
        {{"--stars", "100001", "a.png"}, "--stars takes a whole number from 1 to 100000"},
        {{"--period", "0.5", "a.png"}, "--period takes seconds from 1 to 600"},
        {{"--mass", "2000", "a.png"}, "--mass takes a number from 1 to 1024"},
        {{"--pixel-size", "0", "a.png"}, "--pixel-size takes a whole number from 1 to 8"},
        {{"--seed", "1", "--seed=2", "a.png"}, "--seed is given twice"},
        {{"--width", "8", "--stars", "5", "--stars", "5", "a.png"}, "--stars is given twice"},
        {{"--width", "32768", "--height", "8193", "a.png"}, "more than 1 GiB"},
        {{"--width", "2147483647", "--height", "2147483647", "a.ppm"}, "more than 1 GiB"},
        {{}, "no OUTPUT"},
        {{"--frames", "2"}, "no OUTPUT"},
        {{"a.png", "b.png"}, "more than one OUTPUT"},
        {{"a.jpg"}, "must end in one of .gif, .png, .ppm, .webm, .mp4, .mkv, .y4m, or be -"},
        {{"png"}, "must end in"},
        {{"frames-%d.gif"}, "%d"},
        {{"frames-%d.y4m"}, "a video holds every frame already"},
        {{"--quality", "50", "a.png"}, "--quality is for .webm and .mp4"},
        {{"--quality", "50", "-"}, "--quality is for .webm and .mp4"},
        {{"--quality", "101", "a.y4m"}, "--quality takes a whole number from 0 to 100"},
        {{"--interval", "2147483648", "a.y4m"}, "a video's --interval is at most 2147483647"},
#if defined(ORVELIX_HAVE_FFMPEG)
        {{"--quality", "50", "a.mkv"}, "--quality is for .webm and .mp4"},
        {{"--width", "641", "--height", "480", "a.mp4"}, "even number of pixels"},
        {{"--width", "640", "--height", "1", "a.MP4"}, "not 640 x 1"},
#endif
        {{"frame-%s.png"}, "one %d"},
        {{"frame-%d-%d.png"}, "one %d"},
        {{"frame-%.png"}, "one %d"},
        {{"--width", "70000", "--height", "10", "wide.gif"}, "at most 65535"},
        {{"--width", "1000001", "--height", "1", "wide.png"}, "at most 1000000"},
        {{"--width", "1", "--height", "1000001", "tall-%d.png"}, "at most 1000000"},
        // Control characters are shown escaped, so that the error stays one line.
        {{"a\nb.jpg"}, "OUTPUT 'a\\nb.jpg' must end"},
        {{"--width", "1\n", "a.png"}, "not '1\\n'"},
        {{"--wid\rth", "1", "a.png"}, "unknown option '--wid\\rth'"},
    };
    for (const Case& c : cases) {
        RenderOptions o;
        std::string error;
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        EXPECT_EQ(Parse(c.args, o, error), ParseResult::Error) << joined;
        EXPECT_NE(error.find(c.named), std::string::npos) << joined << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// ---- the tool, as a command ----

struct Result {
    // The exit status, or 128 plus the signal number if a signal ended the process, as shells
    // report it. It stays -1 if the process could not be started.
    int exitCode;
    std::string err;
    std::string out;
};

// Returns the whole file, byte for byte. A file that cannot be opened gives an empty string, the
// same as an empty file, so callers see a missing file as wrong contents.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case;

class RenderToolTest : public ::testing::Test {
  protected:
    // Renders `c` one PPM a frame and holds each to the replay's frame.
    void ExpectEveryFrameReplayed(const Case& c);

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. Spawn
        // relies on the name starting with the five characters "/tmp/".
        char pattern[] = "/tmp/orvelix-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Lists hidden names too, so a temporary file that starts with a dot is not missed. The order
    // is whatever readdir gives, so a list of several names must be sorted before it is compared.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }
    std::string In(const std::string& name) const { return dir + "/" + name; }

    // No shell is involved, so newlines and empty strings reach the tool unchanged. The tool runs
    // in the test process's own working folder, which is why callers build output paths with In.
    Result Render(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ORVELIX_RENDER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv);
    }

    // Runs a shell script in the test's folder, with the tool as $R.
    Result Shell(const std::string& script) {
        // Set in the test process itself; the child gets it because Spawn passes on environ.
        setenv("R", ORVELIX_RENDER_BINARY, 1);
        // Exit code 99 tells a folder that could not be entered from a failure of the script.
        // Scripts that start the tool with exec let it take over the shell's process, so its exit
        // code or signal arrives here directly.
        return Spawn({"/bin/sh", "-c", "cd '" + dir + "' || exit 99; " + script});
    }

    // Runs argv[0] as a path, without a PATH search, waits for it to end and returns its exit code
    // and both output streams. Taking argv by value provides the writable strings that
    // posix_spawn's signature asks for.
    Result Spawn(std::vector<std::string> argv) {
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(&a[0]);
        // posix_spawn finds the end of the arguments by this null pointer.
        raw.push_back(nullptr);
        // The captures lie beside the test's folder, not in it, so Files never counts them. For a
        // dir of /tmp/orvelix-render-test-abc123, substr(5) drops "/tmp/" and the file becomes
        // /tmp/orvelix-render-test-abc123.err.
        const std::string errPath = dir + "/../" + dir.substr(5) + ".err";
        const std::string outPath = dir + "/../" + dir.substr(5) + ".out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The redirections happen in the child, so the test's own output is untouched. Files
        // rather than pipes mean that a child with much to say cannot block while nobody is
        // reading.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid;
        Result r{-1, "", ""};
        if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
            int status = 0;
            // The captures are read only after this returns, when the child has written all it
            // will.
            waitpid(pid, &status, 0);
            // For example, SIGTERM is signal 15 and gives 143, SIGINT is signal 2 and gives 130.
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        r.err = Slurp(errPath);
        r.out = Slurp(outPath);
        std::remove(errPath.c_str());
        std::remove(outPath.c_str());
        return r;
    }

    std::string dir;
};

TEST_F(RenderToolTest, BadArgumentsExitTwoWithOneLineAndRenderNothing) {
    // One row for each kind of mistake, the last with no arguments at all; the parser test above
    // covers the finer cases.
    const std::vector<std::vector<std::string>> cases = {
        {"--nope", In("a.png")},
        {"--width", "0", In("a.png")},
        {"--frames", "1x", In("a.png")},
        {"--background", "fff", In("a.png")},
        {In("a.bmp")},
        {In("a.png"), In("b.png")},
        {},
    };
    for (const auto& args : cases) {
        const Result r = Render(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the prefix.
        EXPECT_EQ(r.err.rfind("orvelix-render: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(Files().empty());
    }
}

// --help and --version into a full disk: one line saying so, exit 1.
TEST_F(RenderToolTest, PrintingThatFailsExitsOneWithOneLine) {
    for (const char* option : {"--help", "--version"}) {
        // Every write to /dev/full fails for lack of space. The script's redirection replaces the
        // capture file that Spawn had opened as standard output.
        const Result r = Shell("exec \"$R\" " + std::string(option) + " >/dev/full");
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_EQ(r.err,
                  "orvelix-render: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(RenderToolTest, HelpAndVersion) {
    const Result help = Render({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orvelix-render"), std::string::npos);
    const Result version = Render({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the prefix is checked, so the test does not depend on the version number.
    EXPECT_EQ(version.out.rfind("orvelix-render ", 0), 0u);
}

TEST_F(RenderToolTest, UnwritableOutputExitsOneNamingThePathAndLeavesNothing) {
    ASSERT_EQ(mkdir(In("taken.png").c_str(), 0755), 0);  // a folder where the file should go
    std::ofstream(In("plain")) << "x";
    struct Case {
        std::string output, named;  // the file a per-frame output names is the frame's
        const char* reason;
    };
    const Case cases[] = {
        {In("missing/a.png"), In("missing/a.png"), "No such file or directory"},
        {In("plain/a.gif"), In("plain/a.gif"), "Not a directory"},
        {In("taken.png"), In("taken.png"), "Is a directory"},
        {In("f%03d/x.ppm"), In("f000/x.ppm"), "No such file or directory"},
        {In("new\nline/a.png"), In("new\\nline/a.png"), "No such file or directory"},
        {In("missing/a.y4m"), In("missing/a.y4m"), "No such file or directory"},
#if defined(ORVELIX_HAVE_FFMPEG)
        {In("missing/a.webm"), In("missing/a.webm"), "No such file or directory"},
        {In("plain/a.mp4"), In("plain/a.mp4"), "Not a directory"},
#endif
    };
    for (const Case& c : cases) {
        const Result r = Render({"--frames", "2", "--width", "64", "--height", "48", c.output});
        EXPECT_EQ(r.exitCode, 1) << c.output;
        EXPECT_EQ(r.err, "orvelix-render: cannot write " + c.named + ": " + c.reason + "\n");
    }
    std::vector<std::string> left = Files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain", "taken.png"}));  // no temporary files
    rmdir(In("taken.png").c_str());
}

// Limits and signals: each ends in the exit code it names, with at most one
// line on stderr that says why, and leaves no file behind.
TEST_F(RenderToolTest, LimitsAndSignalsEndCleanly) {
    struct Case {
        const char* script;
        int exitCode;
        const char* said;       // the one line's text, or "" for no line at all
        bool needsPlainMemory;  // address-space limits and the sanitizers do not mix
    };
    const Case cases[] =
    { {"ulimit -v 1000000; exec \"$R\" --width 16384 --height 16384 --frames 2 o.png", 1,
       "orvelix-render: not enough memory for a 16384 x 16384 screen", true},
      {"ulimit -v 1000000; exec \"$R\" --width 16000 --height 16000 --frames 2 o.gif", 1,
       "orvelix-render: not enough memory for a 16000 x 16000 screen", true},
      {"ulimit -f 100; exec \"$R\" --width 640 --height 360 --frames 1 a.ppm", 1,
       "orvelix-render: cannot write a.ppm: File too large", false},
      {"ulimit -f 20; exec \"$R\" --width 640 --height 360 --frames 30 a.gif", 1,
       "orvelix-render: cannot write a.gif: File too large", false},
      // A signal ignored at the start stays ignored, as under nohup: the
      // render outlives the hang-up and ends on SIGTERM, as any render does.
      // (The render runs in the foreground, so that the shell leaves its
      // other signals alone.)
      {"trap '' HUP; (sleep 0.3; kill -HUP $$; sleep 0.3; kill -TERM $$) &"
       " exec \"$R\" --width 64 --height 48 --frames 4000000000 h.gif",
       143, "", false},
      {"(sleep 0.3; kill -INT $$) & exec \"$R\" --width 64 --height 48 --frames 4000000000 t.gif",
       130, "", false},
      {"(sleep 0.3; kill -TERM $$) & exec \"$R\" --width 64 --height 48 --frames 4000000000 t.y4m",
       143, "", false},
      {"ulimit -f 100; exec \"$R\" --width 640 --height 360 --frames 30 a.y4m", 1,
       "orvelix-render: cannot write a.y4m: File too large", false},
#if defined(ORVELIX_HAVE_FFMPEG)
      {"(sleep 0.5; kill -TERM $$) & exec \"$R\" --width 64 --height 48 --frames 4000000000 t.webm",
       143, "", false},
      {"(sleep 0.5; kill -HUP $$) & exec \"$R\" --width 64 --height 48 --frames 4000000000 t.mp4",
       129, "", false},
      {"ulimit -f 200; exec \"$R\" --width 640 --height 360 --frames 30 a.mkv", 1,
       "orvelix-render: cannot write a.mkv: File too large", false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
#if defined(ORVELIX_SANITIZE)
        if (c.needsPlainMemory) continue;
#endif
        const Result r = Shell(c.script);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (*c.said == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(Files(), std::vector<std::string>{}) << "left behind";
    }
}

// Started with standard input, output and error closed, the render has them
// on /dev/null, so that its output file cannot take their numbers.
TEST_F(RenderToolTest, ClosedStandardFilesAreOpenedOnDevNull) {
    // The script prints the links of the running process, then stops it. The shell's own exit code
    // would be that of the last echo, so the render's 143 is read from the output instead.
    const Result r = Shell(
        "\"$R\" --width 64 --height 48 --frames 4000000000 h.gif <&- >&- 2>&- & p=$!; sleep 0.3;"
        " readlink /proc/$p/fd/0 /proc/$p/fd/1 /proc/$p/fd/2; kill $p; wait $p; echo $?");
    EXPECT_EQ(r.out, "/dev/null\n/dev/null\n/dev/null\n143\n") << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{}) << "left behind";
}

// A stop signal at any moment of a render that writes a file a frame leaves
// no unfinished file: each file is made, and its name recorded for the
// clean-up, with the stop signals held back. Signalled at 60 moments spread
// over the first frames.
TEST_F(RenderToolTest, AStopSignalAtAnyMomentLeavesNoUnfinishedFile) {
    int partials = 0, stopped = 0;
    for (int i = 0; i < 60; ++i) {
        // The delays run from 5 ms to 34.5 ms in steps of half a millisecond.
        const std::string delay = std::to_string(0.005 + 0.0005 * i);
        const Result r =
            Shell("\"$R\" --width 32 --height 32 --frames 100000 f%d.ppm & p=$!; sleep " + delay +
                  "; kill $p; wait $p; echo $?");
        // 143 is 128 plus SIGTERM, so this counts the runs that the signal really ended.
        stopped += r.out == "143\n";
        for (const std::string& name : Files()) {
            // Finished frames may stay behind; only a name with the temporary marker counts as
            // unfinished.
            partials += name.find("orvelix-partial") != std::string::npos;
            // Clears the folder for the next round, so that a leftover is counted once and not
            // again in each later round.
            std::remove(In(name).c_str());
        }
    }
    EXPECT_EQ(partials, 0) << "unfinished files left behind";
    // Without this floor the test could pass with signals that came too late to interrupt
    // anything.
    EXPECT_GE(stopped, 50) << "the signal mostly came after the render had ended";
}

// Under every limit from "cannot even load" to "plenty", the render either
// finishes or says in one line that memory ran out, and leaves nothing
// unfinished.
TEST_F(RenderToolTest, EveryMemoryLimitEndsInAFrameOrOneLine) {
#if defined(ORVELIX_SANITIZE)
    GTEST_SKIP() << "address-space limits and the sanitizers do not mix";
#endif
    // Makes 61 runs, from 5000 to 20000 KiB in steps of 250, and prints four numbers for each: the
    // limit, the exit code, the lines on stderr and the names containing "partial". The output and
    // the error file are removed after each run so that the next starts clean.
    const Result r = Shell(
        "for limit in $(seq 5000 250 20000); do"
        " (ulimit -v $limit; exec \"$R\" --width 64 --height 48 --frames 2 o.ppm) 2>e;"
        " echo $limit $? $(wc -l < e) $(ls -A | grep -c partial); rm -f o.ppm e; done");
    int failures = 0, successes = 0;
    std::istringstream lines(r.out);
    int limit, exitCode, said, partial;
    // Takes one run's four numbers at a time and stops at the end of the text.
    while (lines >> limit >> exitCode >> said >> partial) {
        SCOPED_TRACE(::testing::Message() << "ulimit -v " << limit);
        if (exitCode == 127) continue;  // the loader could not map the libraries
        EXPECT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
        // Success must be silent and failure must say exactly one line.
        EXPECT_EQ(said, exitCode == 0 ? 0 : 1);
        EXPECT_EQ(partial, 0);
        (exitCode == 0 ? successes : failures) += 1;
    }
    EXPECT_GT(failures, 0);  // the range reaches the program's own allocations
    EXPECT_GT(successes, 0);
}

// What stands at the output path decides how it is written.
TEST_F(RenderToolTest, OutputPathsThatAreNotPlainNewFiles) {
    const std::string longName(251, 'n');
    struct Case {
        const char* what;
        std::string script;  // sets up, renders, and shows what matters on stdout
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"a link is followed, its target replaced with its permissions, the link kept",
         "mkdir real ro && : > real/x.png && chmod 600 real/x.png && ln -s ../real/x.png "
         "ro/l.png && chmod 555 ro && \"$R\" --width 64 --height 48 --frames 1 ro/l.png && "
         "test -L ro/l.png && test -s real/x.png && stat -c %a real/x.png && ls -A ro real",
         0, "600\nreal:\nx.png\n\nro:\nl.png\n", ""},
        {"a new file gets the usual permissions",
         "umask 027 && \"$R\" --width 64 --height 48 --frames 1 new.ppm && stat -c %a new.ppm", 0,
         "640\n", ""},
        {"a FIFO is written in place",
         "mkfifo f.ppm && { wc -c < f.ppm > got & } && \"$R\" --width 64 --height 48 --frames 1 "
         "f.ppm && wait && cat got && test -p f.ppm",
         0, std::to_string(13 + 64 * 48 * 3) + "\n", ""},
        {"a full device says why in one line",
         "ln -s /dev/full full.png && \"$R\" --width 64 --height 48 --frames 1 full.png; echo $?",
         0, "1\n", "orvelix-render: cannot write full.png: No space left on device\n"},
        {"so does a GIF",
         "ln -s /dev/full full.gif && \"$R\" --width 64 --height 48 --frames 3 full.gif; echo $?",
         0, "1\n", "orvelix-render: cannot write full.gif: No space left on device\n"},
        {"the longest name the folder takes",
         "\"$R\" --width 64 --height 48 --frames 1 " + longName + ".png && ls", 0,
         longName + ".png\n", ""},
        {"a folder is found before the render, which would take minutes",
         "mkdir d.png && timeout 20 \"$R\" --width 64 --height 48 --frames 4000000000 d.png", 1, "",
         "orvelix-render: cannot write d.png: Is a directory\n"},
        {"a loop of links is refused, the links kept",
         "ln -s a.png b.png && ln -s b.png a.png && \"$R\" --width 8 --height 8 --frames 1 a.png;"
         " echo $?; test -L a.png && test -L b.png && echo links",
         0, "1\nlinks\n",
         "orvelix-render: cannot write a.png: Too many levels of symbolic links\n"},
        {"so is a link to itself",
         "ln -s s.png s.png && \"$R\" --width 8 --height 8 --frames 1 s.png; echo $?", 0, "1\n",
         "orvelix-render: cannot write s.png: Too many levels of symbolic links\n"},
        {"a link to /dev/stdout writes into the pipe that is standard output",
         "ln -s /dev/stdout o.ppm && \"$R\" --width 64 --height 48 --frames 1 o.ppm | wc -c", 0,
         std::to_string(13 + 64 * 48 * 3) + "\n", ""},
        {"a video to standard output is YUV4MPEG2",
         "\"$R\" --width 64 --height 48 --frames 2 - | head -c 9", 0, "YUV4MPEG2", ""},
        {"standard output that is full says so",
         "\"$R\" --width 64 --height 48 --frames 2 - >/dev/full; echo $?", 0, "1\n",
         "orvelix-render: cannot write to standard output: No space left on device\n"},
#if defined(ORVELIX_HAVE_FFMPEG)
        {"a full device takes no video either",
         "ln -s /dev/full full.webm && \"$R\" --width 64 --height 48 --frames 3 full.webm; echo $?",
         0, "1\n", "orvelix-render: cannot write full.webm: No space left on device\n"},
        {"nor a lossless one",
         "ln -s /dev/full full.mkv && \"$R\" --width 64 --height 48 --frames 3 full.mkv; echo $?",
         0, "1\n", "orvelix-render: cannot write full.mkv: No space left on device\n"},
        {"an MP4 needs a file, and a FIFO is refused before it waits for a reader",
         "mkfifo f.mp4 && timeout 20 \"$R\" --width 64 --height 48 --frames 3 f.mp4; echo $?", 0,
         "1\n", std::string("orvelix-render: cannot write f.mp4: ") + MP4_NEEDS_A_FILE + "\n"},
        {"a WebM is written into a FIFO in place",
         "mkfifo f.webm && { ffprobe -v error -count_frames -show_entries stream=nb_read_frames"
         " -of csv=p=0 f.webm > got & } && \"$R\" --width 64 --height 48 --frames 5 f.webm &&"
         " wait && cat got",
         0, "5\n", ""},
#endif
        {"so is the missing folder of a frame",
         "timeout 20 \"$R\" --width 64 --height 48 --frames 4000000000 m%d/f.png", 1, "",
         "orvelix-render: cannot write m0/f.png: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Shell(c.script);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        for (const std::string& f : Files())
            EXPECT_EQ(f.find("orvelix-partial"), std::string::npos) << f;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        Shell("chmod -R u+w . && rm -rf ./* ./.[!.]*");
    }
}

// A link in a sticky folder that anyone may write to (as /tmp), made by
// another user, is not followed by root, as the kernel's protected_symlinks
// rule has it: the file it points to is left alone.
TEST_F(RenderToolTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root and the user nobody";
    // mkdtemp makes the folder private to its owner, so it is opened first to let the user nobody
    // reach the shared one. The link itself is made as nobody, while the render runs as root.
    const Result r = Shell(
        "chmod 755 . && mkdir shared && chmod 1777 shared && echo secret > secret.png &&"
        " chmod 600 secret.png && setpriv --reuid=nobody --regid=nogroup --clear-groups"
        " ln -s ../secret.png shared/l.png && \"$R\" --width 8 --height 8 --frames 1 shared/l.png;"
        " echo $?; cat secret.png; test -L shared/l.png && echo link");
    // The failed render's exit code, the target's unchanged contents and the link still in place.
    EXPECT_EQ(r.out, "1\nsecret\nlink\n");
    EXPECT_EQ(r.err, "orvelix-render: cannot write shared/l.png: Permission denied\n");
}

// A file that a crash leaves unfinished says what it is, within the longest name.
TEST_F(RenderToolTest, UnfinishedFileSaysWhatItIs) {
    const std::string longName(251, 'n');
    // SIGKILL cannot be caught, so no clean-up runs and the temporary file stays, as after a
    // crash. wait hands on 137, which is 128 plus 9.
    const Result r = Shell("\"$R\" --width 64 --height 48 --frames 4000000000 " + longName +
                           ".gif & p=$!; sleep 0.3; ls -A; kill -KILL $p; wait $p");
    EXPECT_EQ(r.exitCode, 137);
    // The dot, 231 letters of the output's name and the 17-character marker make 249 bytes, which
    // leaves 6 for the ending that tells temporary files apart.
    ASSERT_EQ(r.out.rfind("." + longName.substr(0, 231) + ".orvelix-partial-", 0), 0u) << r.out;
    EXPECT_EQ(r.out.size(), 256u);  // 255 bytes and the newline
}

// ---- frames: the tool's files against a replay of the program's rules ----

using Frame = std::vector<uint32_t>;  // 0x00RRGGBB

// One scene for the pixel tests, from which both the command line and the expected frames are
// made. The settings come last and have defaults, so a row may stop after the frame count.
struct Case {
    int width, height;
    uint32_t seed, interval, startTick, background;
    uint32_t frames;
    // The settings, as given on the command line; empty for the default.
    int stars = STAR_COUNT;
    // Kept as text so that the tool receives exactly these characters and Replay converts them on
    // its own.
    std::string period = "";
    std::string mass = "";
    int pixelSize = 1;
};

// The screen after each of `frames` ticks, replayed from the mapping and the
// paint rules without the program, its message loop or a window system:
// the first `stars` stars of the seed's sequence, the lenses where the
// period puts them, each image drawn as a pixel-size block, and a pixel an
// image leaves taking the background given.
std::vector<Frame> Replay(const Case& c) {
    const int n = c.stars, size = c.pixelSize;
    const int width = (c.width + size - 1) / size, height = (c.height + size - 1) / size;
    const uint64_t period =
        c.period.empty() ? 10000 : static_cast<uint64_t>(std::llround(std::stod(c.period) * 1000));
    SetLensMass(c.mass.empty() ? 32.0 : std::strtod(c.mass.c_str(), nullptr));
    SeedRandom(c.seed);
    screenWidth = width;
    screenHeight = height;
    std::vector<Star> field(static_cast<size_t>(n));
    std::vector<ImagePoint> shown(3 * n, ImagePoint{-1, -1, 0}), next(3 * n);
    Frame screen(static_cast<size_t>(width) * height, c.background);
    std::vector<Frame> frames;
    auto set = [&](const ImagePoint& p, uint32_t colour) {
        if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
            screen[static_cast<size_t>(p.y) * width + p.x] = colour;
    };
    for (uint32_t i = 0; i < c.frames; ++i) {
        const uint32_t elapsed = i * c.interval;  // dwTime - startTime, wrapping
        const double phi = static_cast<double>(elapsed % period) *
                           (0.000628318 * (10000.0 / static_cast<double>(period)));
        lensA = {width / 2 + static_cast<int32_t>(256 * std::cos(phi)),
                 height / 2 + static_cast<int32_t>(64 * std::sin(phi + 1.17809625))};
        lensB = {width / 2 + static_cast<int32_t>(256 * std::cos(phi + 3.14159)),
                 height / 2 + static_cast<int32_t>(64 * std::sin(phi + 4.31968625))};
        for (int s = 0; s < n; ++s)
            field[s].ComputeImages(lensA, lensB, next[s], next[n + s], next[2 * n + s]);
        for (int k = 0; k < 3 * n; ++k)
            if (shown[k].x != next[k].x || shown[k].y != next[k].y) set(shown[k], c.background);
        for (int k = 0; k < 3 * n; ++k)
            if (shown[k].x != next[k].x || shown[k].y != next[k].y)
                set(next[k], (next[k].brightness & 0xFF) * 0x010101u);
        shown = next;
        Frame blocks(static_cast<size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                blocks[static_cast<size_t>(y) * c.width + x] =
                    screen[static_cast<size_t>(y / size) * width + x / size];
        frames.push_back(blocks);
    }
    SetLensMass(LENS_MASS);
    return frames;
}

// Accepts only the exact header and the exact length. Anything else, a missing file included,
// gives an empty frame, which equals no expected one.
Frame ReadPpm(const std::string& path, int width, int height) {
    const std::string data = Slurp(path);
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Frame f;
    if (data.compare(0, header.size(), header) != 0 ||
        data.size() != header.size() + 3u * width * height)
        return f;
    // Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to a
    // negative number and fill the higher bits. The length check above keeps i + 2 inside the
    // data.
    for (size_t i = header.size(); i < data.size(); i += 3)
        f.push_back(static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << 16 |
                    static_cast<uint32_t>(static_cast<uint8_t>(data[i + 1])) << 8 |
                    static_cast<uint8_t>(data[i + 2]));
    return f;
}

// Reads through libpng's simplified interface; any failure gives an empty frame, which then fails
// the comparison.
Frame ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Frame f;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
    // Set after the header is read, which fills in the file's own format; it asks libpng to
    // convert to three bytes a pixel. PNG_IMAGE_SIZE below depends on it, so the order matters.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return f;
    for (size_t i = 0; i < rgb.size(); i += 3)
        f.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return f;
}

// Every frame of an animated GIF, composed as a viewer shows them.
std::vector<Frame> ReadGif(const std::string& path, std::vector<int>* delays = nullptr) {
    int error = 0;
    std::vector<Frame> frames;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        // A file that opened but did not decode still holds memory and has to be closed. The
        // caller gets no frames at all, not the ones before the error.
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return frames;
    }
    // One canvas serves the whole animation, because an image may cover only part of the screen
    // and leave the rest as the previous frame had it.
    Frame canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, i, &control);
        if (delays) delays->push_back(control.DelayTime);
        // An image's own palette takes precedence over the file's shared one.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                // A transparent pixel keeps what the earlier frames put there.
                if (index == control.TransparentColor) continue;
                const GifColorType c = map->Colors[index];
                canvas[static_cast<size_t>(d.Top + y) * gif->SWidth + d.Left + x] =
                    uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
            }
        // Stores a copy of the full canvas, so each entry can be compared with a whole expected
        // frame.
        frames.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return frames;
}

std::vector<std::string> Args(const Case& c) {
    // Six hex digits and the terminating null; a background above 0xffffff would be cut short.
    char colour[7];
    std::snprintf(colour, sizeof colour, "%06x", c.background);
    std::vector<std::string> args{"--width",      std::to_string(c.width),
                                  "--height",     std::to_string(c.height),
                                  "--seed",       std::to_string(c.seed),
                                  "--interval",   std::to_string(c.interval),
                                  "--start-tick", std::to_string(c.startTick),
                                  "--frames",     std::to_string(c.frames),
                                  "--background", colour};
    // The settings only where they differ from their defaults.
    if (c.stars != STAR_COUNT) args.insert(args.end(), {"--stars", std::to_string(c.stars)});
    // Leaving defaults out means that the plain rows also check the tool's own defaults against
    // Replay's.
    if (c.pixelSize != 1) args.insert(args.end(), {"--pixel-size", std::to_string(c.pixelSize)});
    if (!c.period.empty()) args.insert(args.end(), {"--period", c.period});
    if (!c.mass.empty()) args.insert(args.end(), {"--mass", c.mass});
    return args;
}

void RenderToolTest::ExpectEveryFrameReplayed(const Case& c) {
    std::vector<std::string> args = Args(c);
    args.push_back(In("f-%d.ppm"));
    const Result r = Render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Frame> expected = Replay(c);
    for (uint32_t i = 0; i < c.frames; ++i) {
        const std::string name = In("f-" + std::to_string(i) + ".ppm");
        EXPECT_TRUE(ReadPpm(name, c.width, c.height) == expected[i]) << "frame " << i;
        std::remove(name.c_str());
    }
}

TEST_F(RenderToolTest, EveryFrameIsTheProgramsPixels) {
    const Case cases[] = {
        {1024, 768, 1766400000u, 50, 0, 0, 4},
        {1, 1, 0, 50, 0, 0x123456, 3},
        {3, 700, 4294967295u, 7, 4294967290u, 0, 4},     // ticks wrap past zero
        {40000, 12, 31337, 9999, 123, 0x0000ff, 3},      // wider than the draws reach
        {100000, 3, 5, 4294967295u, 4294967295u, 0, 3},  // elapsed wraps every tick
        {641, 479, 1, 1, 77, 0xc0c0c0, 5},               // grey desktop, 1 ms ticks
        {512, 300, 99, 2501, 0, 0, 5},                   // late ticks: uneven steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " seed " << c.seed << " interval "
                     << c.interval << " start " << c.startTick);
        ExpectEveryFrameReplayed(c);
    }
}

// On a chosen background the pixels the dots leave take its colour: after
// 200 frames of lenses on their orbit the picture is that colour and the
// stars' greys, and the replay's last frame.
TEST_F(RenderToolTest, AChosenBackgroundKeepsNoTraceOfTheDots) {
    const Case c{640, 400, 2027, 50, 0, 0x204080, 200};
    std::vector<std::string> args = Args(c);
    args.push_back(In("last.png"));
    const Result r = Render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Frame last = ReadPng(In("last.png"));
    EXPECT_TRUE(last == Replay(c).back());
    int other = 0;
    for (const uint32_t p : last) {
        const bool grey = (p & 0xFF) >= 192 && p == (p & 0xFF) * 0x010101u;
        other += p != c.background && !grey;
    }
    EXPECT_EQ(other, 0) << "pixels neither the background nor a star's grey";
}

// Each setting at its extremes and between, alone and together, frame by
// frame against the replay of its rules.
TEST_F(RenderToolTest, EverySettingDrawsWhatItsRuleSays) {
    Case cases[] = {
        {320, 200, 7, 50, 0, 0, 3},
        {320, 200, 7, 50, 0, 0, 3},
        {1920, 1080, 1766400000u, 50, 0, 0, 3},
        {640, 480, 42, 50, 0, 0, 4},
        {640, 480, 42, 50, 0, 0, 4},
        {640, 480, 42, 50, 0, 0, 4},
        {640, 480, 42, 50, 0, 0, 3},
        {640, 480, 42, 50, 0, 0, 3},
        {100, 50, 3, 50, 0, 0x102030, 3},
        {5, 3, 3, 50, 0, 0x102030, 3},
        {1000, 700, 9, 133, 0, 0, 4},
        {320, 200, 11, 50, 0, 0x102030, 2},
    };
    cases[0].stars = 1;
    cases[1].stars = 2;
    cases[2].stars = 100000;
    cases[3].period = "1";
    cases[4].period = "600";
    cases[5].period = "2.345";
    cases[6].mass = "1";
    cases[7].mass = "1024";
    cases[8].pixelSize = 3;  // 34 x 17 pixels, the last column and row cut
    cases[9].pixelSize = 8;  // one pixel, cut to the screen
    cases[10] = {1000, 700, 9, 133, 0, 0, 4, 500, "5.5", "100.25", 2};
    // More stars than the default on a coloured desktop: from the first
    // frame, every one of their images is drawn and none erased.
    cases[11].stars = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " stars " << c.stars << " period '"
                     << c.period << "' mass '" << c.mass << "' pixel size " << c.pixelSize);
        ExpectEveryFrameReplayed(c);
    }
}

// The defaults given as settings draw exactly what no settings draw.
TEST_F(RenderToolTest, DefaultSettingsGivenChangeNothing) {
    const std::vector<std::string> common{"--width", "300", "--height", "200",
                                          "--seed",  "5",   "--frames", "6"};
    std::vector<std::string> plain = common, given = common;
    plain.push_back(In("plain.gif"));
    // These must equal the built-in defaults, so a changed default has to be changed here too.
    // "10.000" also shows that trailing zeros do not matter.
    for (const char* a :
         {"--stars", "4028", "--period", "10.000", "--mass", "32", "--pixel-size", "1"})
        given.push_back(a);
    given.push_back(In("given.gif"));
    ASSERT_EQ(Render(plain).exitCode, 0);
    ASSERT_EQ(Render(given).exitCode, 0);
    // Comparing bytes is stricter than comparing frames: delays and palettes must agree as well.
    EXPECT_EQ(Slurp(In("plain.gif")), Slurp(In("given.gif")));
}

TEST_F(RenderToolTest, GifPngAndPpmShowTheSameFrames) {
    // Sixty frames on a coloured background, enough for the GIF's partial images to build on one
    // another.
    const Case c{300, 200, 1766400123u, 33, 1000, 0x203050, 60};
    std::vector<std::string> args = Args(c);
    auto with = [&](const std::string& output) {
        std::vector<std::string> a = args;
        a.push_back(In(output));
        return Render(a).exitCode;
    };
    ASSERT_EQ(with("all.gif"), 0);
    // A still format whose name has no %d keeps only the final frame, which is why it is compared
    // with expected.back() below.
    ASSERT_EQ(with("last.png"), 0);
    ASSERT_EQ(with("last.ppm"), 0);
    ASSERT_EQ(with("again.gif"), 0);
    const std::vector<Frame> expected = Replay(c);
    std::vector<int> delays;
    const std::vector<Frame> gif = ReadGif(In("all.gif"), &delays);
    ASSERT_EQ(gif.size(), expected.size());
    for (size_t i = 0; i < gif.size(); ++i) EXPECT_TRUE(gif[i] == expected[i]) << "frame " << i;
    EXPECT_EQ(delays, std::vector<int>(c.frames, 3));  // 33 ms, rounded to hundredths
    EXPECT_TRUE(ReadPng(In("last.png")) == expected.back());
    EXPECT_TRUE(ReadPpm(In("last.ppm"), c.width, c.height) == expected.back());
    EXPECT_EQ(Slurp(In("all.gif")), Slurp(In("again.gif")));  // the same bytes every run
}

// ---- videos, as the real ffmpeg, ffprobe and mpv read them ----

class VideoTest : public RenderToolTest {
  protected:
    void SetUp() override {
        RenderToolTest::SetUp();
#if !defined(ORVELIX_HAVE_FFMPEG)
        GTEST_SKIP() << "this orvelix-render is built without FFmpeg's libraries";
#endif
    }

    // Every frame of the video `name` in the test's folder, decoded by
    // ffmpeg into RGB.
    std::vector<Frame> Decoded(const std::string& name, int width, int height) {
        const Result r = Shell("ffmpeg -v error -i '" + name + "' -f rawvideo -pix_fmt rgb24 -");
        std::vector<Frame> frames;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const size_t size = static_cast<size_t>(width) * height * 3;
        EXPECT_EQ(r.out.size() % size, 0u) << name;
        for (size_t at = 0; at + size <= r.out.size(); at += size) {
            Frame f;
            for (size_t i = at; i < at + size; i += 3)
                f.push_back(static_cast<uint32_t>(static_cast<uint8_t>(r.out[i])) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(r.out[i + 1])) << 8 |
                            static_cast<uint8_t>(r.out[i + 2]));
            frames.push_back(f);
        }
        return frames;
    }

    // The tool's own frames 0 to `count` - 1 for `args`, as PPM.
    std::vector<Frame> Stills(std::vector<std::string> args, uint32_t count, int width,
                              int height) {
        args.insert(args.end(), {"--frames", std::to_string(count), In("still-%d.ppm")});
        const Result r = Render(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<Frame> frames;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = In("still-" + std::to_string(i) + ".ppm");
            frames.push_back(ReadPpm(name, width, height));
            std::remove(name.c_str());
        }
        return frames;
    }

    // What ffprobe says of the stream and the file, as KEY=VALUE lines.
    std::string Probe(const std::string& name) {
        const Result r = Shell(
            "ffprobe -v error -count_frames -show_entries stream=codec_name,pix_fmt,color_range,"
            "color_space,r_frame_rate,nb_read_frames:format=duration -of default=nw=1 '" +
            name + "'");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
};

// The peak signal-to-noise ratio of `got` against `want`, over red, green
// and blue, in decibels.
double Psnr(const Frame& got, const Frame& want) {
    double squares = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>((got[i] >> shift) & 0xFF) -
                             static_cast<double>((want[i] >> shift) & 0xFF);
            squares += d * d;
        }
    if (got.size() != want.size()) return 0;
    if (squares == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * static_cast<double>(want.size()))));
}

std::vector<std::string> ScreenArgs(int width, int height, uint32_t seed) {
    return {"--width", std::to_string(width), "--height", std::to_string(height),
            "--seed",  std::to_string(seed)};
}

// An .mkv gives back exactly the frames the tool writes as PPM, for odd
// sizes, a chosen background, larger pixels, more stars and another rate.
TEST_F(VideoTest, LosslessVideoGivesBackEveryFrame) {
    struct Lossless {
        int width, height;
        std::vector<std::string> settings;
    };
    const Lossless cases[] = {
        {320, 200, {}},
        {161, 99, {"--background", "204080", "--stars", "5000"}},
        {300, 202, {"--pixel-size", "3", "--background", "c0c0c0", "--interval", "30"}},
    };
    for (const Lossless& c : cases) {
        std::vector<std::string> args = ScreenArgs(c.width, c.height, 1766400000u);
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const std::vector<Frame> stills = Stills(args, 12, c.width, c.height);
        std::vector<std::string> video = args;
        video.insert(video.end(), {"--frames", "12", In("v.mkv")});
        const Result r = Render(video);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<Frame> decoded = Decoded("v.mkv", c.width, c.height);
        ASSERT_EQ(decoded.size(), stills.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            EXPECT_TRUE(decoded[i] == stills[i]) << "frame " << i;
    }
}

// Without --frames a video is the second orbit: its frames are the
// animation's from one period on, and the frame after its last is its
// first. At this density the first orbit's frames are not the loop's.
TEST_F(VideoTest, AVideoWithoutFramesIsOneOrbitThatJoinsItself) {
    std::vector<std::string> args = ScreenArgs(640, 360, 1766400000u);
    args.insert(args.end(), {"--period", "2"});  // 40 frames an orbit
    const std::vector<Frame> stills = Stills(args, 81, 640, 360);
    ASSERT_FALSE(stills[0] == stills[40]) << "the fixture shows no first-orbit leftovers";
    args.push_back(In("loop.mkv"));
    const Result r = Render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Frame> loop = Decoded("loop.mkv", 640, 360);
    ASSERT_EQ(loop.size(), 40u);
    for (size_t i = 0; i < loop.size(); ++i)
        EXPECT_TRUE(loop[i] == stills[40 + i]) << "frame " << i;
    EXPECT_TRUE(loop.front() == stills[80]) << "the frame after the last is not the first";
}

// The colour most pixels of `frame` have.
uint32_t MostCommon(const Frame& frame) {
    std::vector<uint32_t> sorted = frame;
    std::sort(sorted.begin(), sorted.end());
    uint32_t best = 0;
    size_t bestCount = 0;
    for (size_t i = 0, j = 0; i < sorted.size(); i = j) {
        for (j = i; j < sorted.size() && sorted[j] == sorted[i];) ++j;
        if (j - i > bestCount) {
            best = sorted[i];
            bestCount = j - i;
        }
    }
    return best;
}

// The largest difference of red, green or blue between two colours.
int ColourDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

// WebM, MP4 and YUV4MPEG2 lose little: on black every frame within 40 dB
// of the tool's own; on a chosen background the background stays its
// colour, as it would not in a wrong matrix or range. (4:2:0 shares one
// colour among four pixels, so a grey star on a colour bleeds into it.)
TEST_F(VideoTest, LossyVideosAreCloseToEveryFrame) {
    for (const uint32_t background : {0x000000u, 0x204080u}) {
        char colour[7];
        std::snprintf(colour, sizeof colour, "%06x", background);
        std::vector<std::string> args = ScreenArgs(640, 360, 99);
        args.insert(args.end(), {"--period", "2", "--background", colour});
        const std::vector<Frame> stills = Stills(args, 80, 640, 360);
        std::string render = "\"$R\"";
        for (const std::string& a : args) render += " '" + a + "'";
        for (const std::string name : {"v.webm", "v.mp4", "v.y4m"}) {
            SCOPED_TRACE(::testing::Message() << name << " on " << colour);
            const Result r = Shell(render + (name == "v.y4m" ? " - > v.y4m" : " " + name));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::vector<Frame> decoded = Decoded(name, 640, 360);
            ASSERT_EQ(decoded.size(), 40u);
            double worst = INFINITY;
            int farthest = 0;
            for (size_t i = 0; i < decoded.size(); ++i) {
                worst = std::min(worst, Psnr(decoded[i], stills[40 + i]));
                farthest = std::max(farthest, ColourDistance(MostCommon(decoded[i]), background));
            }
            if (background == 0) {
                EXPECT_GE(worst, 40.0);
            }
            EXPECT_LE(farthest, 2);
        }
    }
}

// What ffprobe reads of each kind of a default run: its codec, colour,
// exact rate, 200 frames and ten seconds; another interval is its exact
// fraction; an MP4's index comes before its frames.
TEST_F(VideoTest, ProbedCodecRateFramesAndDuration) {
    struct Probed {
        const char* name;
        std::vector<std::string> settings;
        std::string said;
    };
    const Probed cases[] = {
        {"d.webm",
         {},
         "codec_name=vp9\npix_fmt=yuv420p\ncolor_range=tv\ncolor_space=bt709\n"
         "r_frame_rate=20/1\nnb_read_frames=200\nduration=10.000000\n"},
        {"d.mp4",
         {},
         "codec_name=h264\npix_fmt=yuv420p\ncolor_range=tv\ncolor_space=bt709\n"
         "r_frame_rate=20/1\nnb_read_frames=200\nduration=10.000000\n"},
        {"d.mkv",
         {},
         "codec_name=ffv1\npix_fmt=bgr0\ncolor_range=pc\ncolor_space=gbr\n"
         "r_frame_rate=20/1\nnb_read_frames=200\nduration=10.000000\n"},
        {"t.webm",
         {"--interval", "30", "--period", "1.5"},
         "codec_name=vp9\npix_fmt=yuv420p\ncolor_range=tv\ncolor_space=bt709\n"
         "r_frame_rate=100/3\nnb_read_frames=50\nduration=1.500000\n"},
        {"t.mp4",
         {"--interval", "30", "--period", "1.5", "--quality", "90"},
         "codec_name=h264\npix_fmt=yuv420p\ncolor_range=tv\ncolor_space=bt709\n"
         "r_frame_rate=100/3\nnb_read_frames=50\nduration=1.500000\n"},
    };
    for (const Probed& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = ScreenArgs(320, 240, 7);
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        args.push_back(In(c.name));
        const Result r = Render(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Probe(c.name), c.said);
        const Result played = Shell(std::string("mpv --no-config --vo=null --ao=null --untimed "
                                                "--really-quiet ") +
                                    c.name);
        EXPECT_EQ(played.exitCode, 0) << played.err;
    }
    const std::string mp4 = Slurp(In("d.mp4"));
    EXPECT_LT(mp4.find("moov"), mp4.find("mdat")) << "the index is not at the front";
}

// A copy of orvelix-render with no video module beside it and none
// installed says so in one line for a video it cannot write, and writes
// every other output.
TEST_F(VideoTest, WithoutItsModuleAVideoIsRefusedInOneLine) {
    if (access(ORVELIX_VIDEO_MODULE_INSTALLED, F_OK) == 0)
        GTEST_SKIP() << "a video module is installed at " ORVELIX_VIDEO_MODULE_INSTALLED;
    const Result r = Shell(
        "cp \"$R\" ./copy && ./copy --width 8 --height 8 --frames 2 a.webm; echo $?;"
        " ./copy --width 8 --height 8 --frames 2 a.y4m && ./copy --width 8 --height 8 a.png && ls");
    EXPECT_EQ(r.out, "2\na.png\na.y4m\ncopy\n");
    EXPECT_EQ(r.err, "orvelix-render: no video module at " ORVELIX_VIDEO_MODULE_INSTALLED
                     " (it is built where FFmpeg's libraries are; .y4m and - need none): OUTPUT"
                     " 'a.webm' cannot be written\n");
}

TEST_F(RenderToolTest, YuvDownAPipeIsReadAsItComes) {
    const Result r = Shell(
        "\"$R\" --width 320 --height 240 --frames 10 - | ffprobe -v error"
        " -count_frames -show_entries stream=width,height,nb_read_frames"
        " -of default=nw=1 -");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "width=320\nheight=240\nnb_read_frames=10\n");
}

TEST(GifDelay, HundredthsRoundedAtLeastOneAndSixteenBits) {
    // 1 ms is a tenth of a hundredth and would round to 0, so the minimum of 1 applies.
    EXPECT_EQ(GifDelayOf(1), 1);
    EXPECT_EQ(GifDelayOf(4), 1);
    // 1.5 hundredths: a half rounds up.
    EXPECT_EQ(GifDelayOf(15), 2);
    EXPECT_EQ(GifDelayOf(50), 5);
    EXPECT_EQ(GifDelayOf(655344), 65534);
    // 65536 hundredths is one more than 16 bits hold, so the value stops at 65535 instead of
    // wrapping to 0.
    EXPECT_EQ(GifDelayOf(655360), 65535);
    // Adding 5 for the rounding in 32 bits would wrap this to 4 and give the shortest delay
    // instead of the longest.
    EXPECT_EQ(GifDelayOf(4294967295u), 65535);
}

}  // namespace
