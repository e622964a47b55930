/*
 * Runs the program under test, natively or through Wine, and judges it by what the X server shows.
 * Start returns a process id that ExitCodeWithin and StopGroup reap and reset to -1, while
 * CaptureWindow turns a window into a Screenshot for the counting and matching helpers. To tell
 * which seed or moment a shot shows, the helpers run the simulation inside the test process and
 * compare its stars and images with the pixels. They do so through the simulation's globals, so
 * the random seed and screen size must be set before stars are made, and two such helpers can't
 * run at once.
 */
#include "tests/desktop/fixture.h"

#include <sys/prctl.h>

extern char** environ;

// Three equal channels of at least 192: 0xC0C0C0 passes, 0xBFBFBF and 0xC0C0C1 do not. White
// passes too, so on a white background these counts mean nothing.
bool IsStarGrey(uint32_t p) {
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r == g && g == b && r >= 192;
}

// Answers the child's process id, or -1 when the pipe, the fork or the exec failed. The argument
// and environment arrays are built before the fork, so the child needs no memory allocation. The
// first argument must be a path, since execve does not search PATH.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& errPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : environment) {
            // With no '=' in the change, find gives npos and the whole string is the name, so both
            // forms work. Comparing with the '=' appended keeps a change to PATH from also
            // dropping PATHEXT.
            const std::string name = change.substr(0, change.find('='));
            replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& change : environment)
        if (change.find('=') != std::string::npos) env.push_back(change);
    // These pointers lead into `argv` and `env`, which must stay unchanged until the exec. The
    // casts only satisfy execve's signature; it does not write to the strings.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    // The exec's failure comes back through a pipe that the exec closes.
    int failed[2];
    if (pipe2(failed, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that a program started through a wrapper
        // (Wine) can be stopped with everything it started; and it ends
        // with the test, should the test be killed before its tear-down.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int error = 0;
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent id reveals that.
        if (getppid() != parent) _exit(127);
        const int out = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 2) < 0) {
            error = errno;
        } else {
            // If stderr was closed beforehand, open may itself return 2, and closing it would undo
            // the redirection.
            if (out != 2) close(out);
            execve(args[0], args.data(), envp.data());
            error = errno;
        }
        const ssize_t ignored = write(failed[1], &error, sizeof error);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // before any stop the test sends the group
    // The parent's own write end must go first, or the read below would never see the end of the
    // pipe after a successful exec.
    close(failed[1]);
    int error = 0;
    // A whole int means the exec failed, and the dead child is reaped here. A successful exec
    // closes the pipe, so the read returns 0 and the process id stands.
    if (pid > 0 && read(failed[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error)) {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(failed[0]);
    return pid;
}

// Polls every 20 ms and looks at least once, even with a limit of zero. A process ended by a
// signal answers 128 plus its number, so SIGKILL gives 137. Resetting `pid` keeps a later
// StopGroup from signalling an id the system may have reused.
int ExitCodeWithin(pid_t& pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

const char* WindowsProgram() {
    const char* exe = std::getenv("ORVELIX_WINDOWS_PROGRAM");
    return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

// Harmless to call again: with `pid` at -1 no signal is sent, though Wine's server is still
// stopped when the Windows build is under test.
void StopGroup(pid_t& pid) {
    if (pid > 0) {
        // The negative id addresses the whole group, which exists because Start made the child its
        // leader.
        kill(-pid, SIGKILL);
        ExitCodeWithin(pid, std::chrono::seconds(5));
        pid = -1;
    }
    // Wine's own processes would outlive a killed program and confuse the
    // next one: stop them all.
    if (WindowsProgram() != nullptr) std::system("wineserver -k >/dev/null 2>&1; wineserver -w");
}

// An unset variable counts as our X11 system; for the native program only the exact value "sdl"
// says otherwise.
bool OnOurX11WindowSystem() {
    const char* system = std::getenv("ORVELIX_WINDOW_SYSTEM");
    return WindowsProgram() == nullptr && (system == nullptr || std::string(system) != "sdl");
}

// Under Wine the first argument is the wrapper, so the id Start returns is the wrapper's and not
// the Windows program's.
std::vector<std::string> ProgramCommand() {
    if (WindowsProgram() != nullptr) return {ORVELIX_WINE_RUN, WindowsProgram()};
    return {ORVELIX_BINARY};
}

// Reads until nothing more comes instead of asking for the size, which files under /proc report as
// 0. A file that can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// On failure the shot stays 0 x 0, and since At answers 0 outside the shot, the star counts then
// come to zero. XGetPixel deals with the image's byte order, and the mask drops the unused top
// byte.
Screenshot CaptureWindow(Display* display, Window window) {
    Screenshot shot;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return shot;
    XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            shot.pixels[static_cast<size_t>(y) * a.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

uint32_t MostCommonColour(const Screenshot& shot) {
    std::map<uint32_t, int> counts;
    for (uint32_t p : shot.pixels) ++counts[p];
    uint32_t common = 0;
    int most = -1;
    // The map runs in ascending order and only a larger count replaces the leader, so a tie goes
    // to the smaller colour value.
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            common = colour;
            most = count;
        }
    }
    return common;
}

// The box left out reaches 558 pixels to each side of the centre and 366 up and down. At 1024x768
// that spans the full width, leaving only rows 0 to 17 and 751 to 767; at 1920x1080 it is columns
// 402 to 1518 and rows 174 to 906.
std::vector<uint32_t> StarsAwayFromLenses(const Screenshot& shot) {
    std::vector<uint32_t> stars(shot.pixels.size(), 0);
    const int cx = shot.width / 2, cy = shot.height / 2;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool nearOrbit = std::abs(x - cx) <= 256 + 302 && std::abs(y - cy) <= 64 + 302;
            const uint32_t p = shot.At(x, y);
            if (!nearOrbit && IsStarGrey(p)) stars[static_cast<size_t>(y) * shot.width + x] = p;
        }
    return stars;
}

// Counts over a 5 x 5 square, so at most 25; positions beyond the edge read as 0 and count as
// dark.
int LitAround(const Screenshot& shot, int x, int y) {
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) lit += IsStarGrey(shot.At(x + dx, y + dy));
    return lit;
}

// Tries each millisecond of the orbit. The smaller of the two counts is kept for a moment, so 25
// lit pixels at one lens and 3 at the other score 3, and one bright patch can't pass for both
// dots.
int BestLensDots(const Screenshot& shot) {
    screenWidth = shot.width;
    screenHeight = shot.height;
    int best = 0;
    for (uint32_t elapsed = 0; elapsed < ORBIT_PERIOD_MS; ++elapsed) {
        PlaceLenses(elapsed);
        best = std::max(
            best, std::min(LitAround(shot, lensA.x, lensA.y), LitAround(shot, lensB.x, lensB.y)));
    }
    return best;
}

int MostLitFor(int stars) {
    // The whole field: 4400. A thinned one in a smaller window holds the
    // lensed images about the lenses, whose reach is the same on any
    // screen, as a larger share: up to a quarter more than its stars.
    return stars >= STAR_COUNT ? 4400 : stars * 5 / 4;
}

// Half the monitor's area is added before dividing, to round to nearest. A 512x384 window on a
// 1024x768 monitor gets 1007 stars; a 152x112 one would get 87 and is raised to 200. The
// arithmetic is 64-bit because 4028 times 1920x1080 exceeds 32 bits.
int StarsForArea(int width, int height, int monitorWidth, int monitorHeight) {
    const long long monitor = static_cast<long long>(monitorWidth) * monitorHeight;
    const long long stars = (4028LL * width * height + monitor / 2) / monitor;
    return static_cast<int>(std::min<long long>(std::max<long long>(stars, 200), 4028));
}

// The bounds scale with the field: 1007 stars must light between 875 and 1258 pixels.
void ExpectTheField(const Screenshot& shot, int field) {
    const int stars =
        static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
    // About one lit pixel a star: 3500 to 4400 for the whole field.
    EXPECT_GE(stars, field * 3500 / 4028);
    EXPECT_LE(stars, MostLitFor(field));
    EXPECT_GE(BestLensDots(shot), 4) << "no two lens dots where the orbit puts them";
}

void ExpectWindowAt(Display* display, Window window, int x, int y, int width, int height) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    int atX = -1, atY = -1;
    Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &atX, &atY, &child);
    EXPECT_EQ(atX, x);
    EXPECT_EQ(atY, y);
    EXPECT_EQ(a.width, width);
    EXPECT_EQ(a.height, height);
}

int StarsIn(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int stars = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) stars += IsStarGrey(shot.At(x, y));
    return stars;
}

// Matching only at the start of a line keeps out "nonvoluntary_ctxt_switches:", which contains the
// same key. Answers -1 once the process is gone.
long SleepsOf(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Looks only at direct children of the root; under a window manager that frames windows, these are
// the frames.
int ViewableTopLevelWindows(Display* display) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        viewable += XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable;
    }
    if (children != nullptr) XFree(children);
    return viewable;
}

// Searches depth first, testing a child before its descendants, and answers 0 when nothing
// matches. The name must be exactly "orvelix", so windows that Wine names "orvelix.exe" are not
// found here.
Window FindProgramWindow(Display* display, Window under) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XClassHint hint;
        XWindowAttributes attributes;
        if (XGetClassHint(display, children[i], &hint)) {
            const bool ours = hint.res_name != nullptr && std::string(hint.res_name) == "orvelix";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (ours && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
        if (found == 0) found = FindProgramWindow(display, children[i]);
    }
    if (children != nullptr) XFree(children);
    return found;
}

int SharedSegmentsMadeBy(pid_t creator) {
    // key shmid perms size cpid ...
    std::istringstream table(ReadFile("/proc/sysvipc/shm"));
    std::string line;
    // Drops the line of column titles.
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        long key = 0, size = 0;
        int id = 0, perms = 0, made = 0;
        std::istringstream fields(line);
        // Only the first five columns are read. On a line that doesn't parse, `made` stays 0,
        // which is no process's id.
        fields >> key >> id >> perms >> size >> made;
        if (made == creator) ++count;
    }
    return count;
}

// `stars` must hold width x height entries. Pixels blanked near the lenses are 0 and match no
// star, which costs each seed some matches but favours none. On a tie the earliest seed wins.
uint32_t SeedOf(const std::vector<uint32_t>& stars, int width, int height, uint32_t from,
                uint32_t to) {
    uint32_t best = from;
    int bestMatches = -1;
    for (uint32_t seed = from; seed <= to; ++seed) {
        SeedRandom(seed);
        screenWidth = width;
        screenHeight = height;
        // Constructing the stars draws them from the generator for the current screen size, so the
        // seed and both dimensions must be set just before.
        const std::vector<Star> field(STAR_COUNT);
        int matches = 0;
        for (const Star& star : field)
            matches +=
                stars[static_cast<size_t>(star.y) * width + star.x] == GreyOf(star.brightness);
        if (matches > bestMatches) {
            best = seed;
            bestMatches = matches;
        }
    }
    return best;
}

// Sets up the renderer's globals for the given field, then computes frame after frame until one
// explains all lit pixels. If no frame gets past the lens test, the result keeps its initial
// INT32_MAX.
FrameFit BestFrameFor(const Screenshot& shot, uint32_t seed, const FieldSettings& settings) {
    SeedRandom(seed);
    screenWidth = shot.width;
    screenHeight = shot.height;
    starCount = settings.stars;
    orbitPeriodMs = settings.periodMs;
    SetLensMass(settings.mass);
    std::vector<Star> field(static_cast<size_t>(starCount));
    std::vector<ImagePoint> images(static_cast<size_t>(ImageCount()));
    // The renderer borrows these local arrays through its global pointers, which therefore have to
    // be cleared before returning.
    stars = field.data();
    currentImages = images.data();
    std::vector<size_t> lit;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        if (IsStarGrey(shot.pixels[i])) lit.push_back(i);
    // For each pixel, a bit for each star grey (192 to 255) an image of the
    // frame gives it.
    std::vector<uint64_t> greys(shot.pixels.size(), 0);
    FrameFit best;
    LensPoint lastA{-1, -1}, lastB{-1, -1};
    for (uint32_t elapsed = 0; elapsed < settings.searchMs && best.unexplained > 0; ++elapsed) {
        PlaceLenses(elapsed);
        // With both lenses on the same pixels as before, the frame would be the same, so only the
        // first millisecond of each position is tried.
        if (lensA.x == lastA.x && lensA.y == lastA.y && lensB.x == lastB.x && lensB.y == lastB.y)
            continue;
        lastA = lensA;
        lastB = lensB;
        // Every distant star has a secondary image on each lens's pixel.
        const bool aShown =
            lensA.x >= 0 && lensA.y >= 0 && lensA.x < shot.width && lensA.y < shot.height;
        const bool bShown =
            lensB.x >= 0 && lensB.y >= 0 && lensB.x < shot.width && lensB.y < shot.height;
        // A cheap test that spares most of the work of computing frames: a visible lens whose
        // pixel is dark rules the moment out. A lens beyond the edge can't be tested this way.
        if ((aShown && !IsStarGrey(shot.At(lensA.x, lensA.y))) ||
            (bShown && !IsStarGrey(shot.At(lensB.x, lensB.y))))
            continue;
        ComputeFrame(elapsed);
        // Remembers which pixels got bits, so that only those are cleared afterwards and not the
        // whole screen for each frame.
        std::vector<size_t> marked;
        for (const ImagePoint& p : images) {
            if (p.x < 0 || p.y < 0 || p.x >= shot.width || p.y >= shot.height) continue;
            const size_t at = static_cast<size_t>(p.y) * shot.width + p.x;
            if (greys[at] == 0) marked.push_back(at);
            // Grey 192 sets bit 0, 200 bit 8 and 255 bit 63. Images sharing a pixel each add their
            // bit, since any of them may be the one that shows.
            greys[at] |= uint64_t{1} << (p.brightness - BRIGHTNESS_BASE);
        }
        int unexplained = 0;
        // The low byte is enough, as the three channels of a star's grey are equal.
        for (size_t at : lit)
            unexplained += (greys[at] >> ((shot.pixels[at] & 0xFF) - BRIGHTNESS_BASE) & 1) == 0;
        for (size_t at : marked) greys[at] = 0;
        if (unexplained < best.unexplained) best = FrameFit{elapsed, unexplained};
    }
    // Puts back the defaults for the next user of the simulation. The screen size and the random
    // generator stay as this search left them.
    stars = nullptr;
    currentImages = nullptr;
    starCount = STAR_COUNT;
    orbitPeriodMs = ORBIT_PERIOD_MS;
    SetLensMass(LENS_MASS);
    return best;
}

// Takes at least one shot and checks the time only after it, so a slow capture can overrun the
// limit.
Screenshot ShotWhen(const std::function<Screenshot()>& take,
                    const std::function<bool(const Screenshot&)>& shown,
                    std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Screenshot shot = take();
        if (shown(shot) || std::chrono::steady_clock::now() >= end) return shot;
        std::this_thread::sleep_for(50ms);
    }
}

int LitPixels(const Screenshot& shot) {
    return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), IsStarGrey));
}

void ExpectTheFrameOfNowAndFramesAgain(const Screenshot& shown,
                                       std::chrono::steady_clock::time_point started, pid_t pid) {
    // The time is taken before the frame search, whose own duration would otherwise count as the
    // program's.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // The period of 60000 ms matches --period 60. Only the first 30 s are searched, so the shot
    // must be taken within that time of the start.
    const FrameFit fit = BestFrameFor(shown, 777, FieldSettings{STAR_COUNT, 32, 60000, 30000});
    EXPECT_EQ(fit.unexplained, 0) << "the screen shown again is no frame of the field";
    EXPECT_NEAR(static_cast<double>(fit.elapsed), static_cast<double>(elapsed), 500.0);
    const long again = SleepsOf(pid);
    std::this_thread::sleep_for(2s);
    // Twenty frames a second would give about 40 sleeps in 2 s; 30 leaves room for a loaded
    // machine.
    EXPECT_GE(SleepsOf(pid) - again, 30) << "not back at twenty frames a second";
}

int PixelsNeitherStarsNor(const Screenshot& shot, uint32_t background) {
    return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t p) {
        return p != background && !IsStarGrey(p);
    }));
}

// Sizes are rounded up so that a cut block still counts: 1366 pixels in blocks of 4 make 342
// columns, the last one 2 pixels wide. The top left pixel stands for its block.
Screenshot Unblocked(const Screenshot& shot, int size, int& mixed) {
    Screenshot program;
    program.width = (shot.width + size - 1) / size;
    program.height = (shot.height + size - 1) / size;
    mixed = 0;
    for (int y = 0; y < program.height; ++y)
        for (int x = 0; x < program.width; ++x) {
            const uint32_t p = shot.At(size * x, size * y);
            for (int dy = 0; dy < size && size * y + dy < shot.height; ++dy)
                for (int dx = 0; dx < size && size * x + dx < shot.width; ++dx)
                    mixed += shot.At(size * x + dx, size * y + dy) != p;
            program.pixels.push_back(p);
        }
    return program;
}

void ExpectFieldInBlocks(const Screenshot& shot, int size, uint32_t seed, int lit) {
    int mixed = 0;
    // At size 1 there are no blocks to compare, so the shot is used as it is and `mixed` stays 0.
    const Screenshot program = size == 1 ? shot : Unblocked(shot, size, mixed);
    EXPECT_EQ(mixed, 0) << "pixels of a block differ";
    EXPECT_EQ(program.width, (shot.width + size - 1) / size);
    EXPECT_GE(LitPixels(program), lit);
    EXPECT_EQ(BestFrameFor(program, seed).unexplained, 0) << "pixels no frame explains";
}

const char* WindowsSaver() {
    const char* scr = std::getenv("ORVELIX_WINDOWS_SAVER");
    return scr != nullptr && *scr != '\0' ? scr : nullptr;
}

// The model goes through the same filter as a captured shot, so the two results can be compared
// entry by entry.
std::vector<uint32_t> ModelStarsAwayFromLenses(uint32_t seed, int width, int height) {
    SeedRandom(seed);
    screenWidth = width;
    screenHeight = height;
    const std::vector<Star> field(STAR_COUNT);
    Screenshot model;
    model.width = width;
    model.height = height;
    model.pixels.assign(static_cast<size_t>(width) * height, 0);
    // Drawn in index order: where two stars share a pixel the later one shows.
    for (const Star& star : field)
        model.pixels[static_cast<size_t>(star.y) * width + star.x] = GreyOf(star.brightness);
    return StarsAwayFromLenses(model);
}

// The part has the size asked for even where it reaches beyond the shot; those pixels are 0.
Screenshot Crop(const Screenshot& shot, int x, int y, int width, int height) {
    Screenshot part;
    part.width = width;
    part.height = height;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            part.pixels.push_back(shot.At(column, row));
    return part;
}

// The shell runs the command and its exit status is dropped, so a failed command looks like one
// that printed nothing.
std::string OutputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::map<std::string, unsigned long> SavedSettings() {
    std::map<std::string, unsigned long> values;
    std::istringstream lines(OutputOf("wine reg query 'HKCU\\Software\\Orvelix' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, type, value;
        // Only lines of the form name, REG_DWORD, number are kept, which skips the key's own line
        // and blank ones. Base 16 accepts the 0x prefix, so 0x1f4 becomes 500.
        if (words >> name >> type >> value && type == "REG_DWORD")
            values[name] = std::stoul(value, nullptr, 16);
    }
    return values;
}

// The title lands inside a quoted shell word and a regular expression, so it must hold no single
// quote, and characters such as '.' or '(' keep their special meaning. The anchors demand the
// whole title.
bool WindowTitledAppears(const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (!OutputOf("xdotool search --name '^" + title + "$' 2>/dev/null").empty()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

Window DesktopTest::WaitForFramedWindow() {
    Window window = 0;
    for (int i = 0; i < 100 && window == 0; ++i) {
        std::this_thread::sleep_for(50ms);
        window = FindProgramWindow(display, DefaultRootWindow(display));
    }
    return window;
}

// With 4028 stars, 3504 to 4390 pixels must be lit, and at least 684 in each quarter, where an
// even share would be 1007. The quarters meet at w / 2 and h / 2 without overlap, also for odd
// sizes.
bool FieldOverAllOf(const Screenshot& shot) {
    const int lit = LitPixels(shot), w = shot.width, h = shot.height;
    const int quarter = STAR_COUNT * 17 / 100;
    return lit >= STAR_COUNT * 87 / 100 && lit <= STAR_COUNT * 109 / 100 &&
           StarsIn(shot, 0, 0, w / 2, h / 2) >= quarter &&
           StarsIn(shot, w / 2, 0, w, h / 2) >= quarter &&
           StarsIn(shot, 0, h / 2, w / 2, h) >= quarter &&
           StarsIn(shot, w / 2, h / 2, w, h) >= quarter;
}
