// The desktop program as xscreensaver and MATE's screensaver run it: listed
// by one command, started on activation, ended on deactivation.
#include "tests/desktop/fixture.h"

namespace {

// Under the real xscreensaver, which runs animations only for a user who is
// not root: a private home of `nobody` whose ~/.xscreensaver lists the
// program, as a user's would.
class XscreensaverTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (WindowsProgram() != nullptr) GTEST_SKIP() << "xscreensaver runs the X11 build";
        if (geteuid() != 0) GTEST_SKIP() << "needs root to run xscreensaver as another user";
        std::string pattern = ::testing::TempDir() + "orvelix-xscreensaver-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        home = pattern;
        namespace fs = std::filesystem;
        // orvelix and the program proper it becomes, laid out as installed.
        fs::create_directory(home + "/bin");
        fs::copy_file(ORVELIX_BINARY, home + "/bin/orvelix");
        fs::create_directories(home + "/libexec/orvelix");
        fs::copy_file(ORVELIX_PROGRAM_BINARY, home + "/libexec/orvelix/orvelix");
        ASSERT_EQ(Run("chown -R nobody:nogroup " + home + " && chmod 755 " + home), 0);
    }
    void TearDown() override {
        // The daemon runs its hacks in process groups of their own: what it
        // started is found before its group goes, while they are still its
        // descendants, and ended with it.
        const std::vector<pid_t> started = OursRunning();
        StopGroup(pid);
        for (const pid_t p : started) kill(p, SIGKILL);
        if (!home.empty()) std::filesystem::remove_all(home);
        DesktopTest::TearDown();
    }

    // The processes this test started: the daemon's descendants, and any
    // that runs the copy of the program in this test's own home (a hack
    // that outlived its parent is the daemon's child no more).
    std::vector<pid_t> OursRunning() const {
        std::map<pid_t, pid_t> parents;
        std::vector<pid_t> ours;
        const std::filesystem::path started = home + "/bin/orvelix";
        const std::filesystem::path program = home + "/libexec/orvelix/orvelix";
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t p = static_cast<pid_t>(std::stol(name));
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...: the name may hold spaces and parentheses.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
            parents[p] = parent;
            std::error_code failed;
            const std::filesystem::path exe = read_symlink(entry.path() / "exe", failed);
            if (!home.empty() && (exe == started || exe == program)) ours.push_back(p);
        }
        for (const auto& [p, parent] : parents) {
            for (pid_t up = parent; up > 1 && pid > 0; up = parents.count(up) ? parents[up] : 0) {
                if (up != pid) continue;
                if (std::find(ours.begin(), ours.end(), p) == ours.end()) ours.push_back(p);
                break;
            }
        }
        return ours;
    }
    // Whether the program runs among the processes this test started.
    bool OurProgramRuns() const {
        for (const pid_t p : OursRunning()) {
            std::error_code failed;
            const auto exe =
                std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/exe", failed);
            if (exe.filename() == "orvelix") return true;
        }
        return false;
    }

    // A command as `nobody`, with the home and the display of the test.
    std::vector<std::string> AsNobody(const std::vector<std::string>& command) const {
        std::vector<std::string> argv{"/usr/bin/setpriv",
                                      "--reuid=nobody",
                                      "--regid=nogroup",
                                      "--clear-groups",
                                      "/usr/bin/env",
                                      "-i",
                                      "HOME=" + home,
                                      "PATH=" + home + "/bin:/usr/bin:/bin",
                                      "DISPLAY=" + std::string(DisplayString(display))};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }
    static int Run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int RunAsNobody(const std::string& arguments) {
        std::string command;
        for (const std::string& a : AsNobody({})) command += "'" + a + "' ";
        return Run(command + arguments);
    }
    bool OrvelixRunsWithin(std::chrono::milliseconds limit, bool wanted) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (OurProgramRuns() == wanted) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Once the screensaver daemon answers `activate` (a command line run as
    // `nobody`), the program it runs draws the star field over the screen,
    // and `deactivate` ends it.
    void ShowsTheStarFieldBetween(const std::string& activate, const std::string& deactivate) {
        ASSERT_GT(pid, 0);
        bool activated = false;
        for (int i = 0; i < 50 && !activated; ++i) {
            std::this_thread::sleep_for(200ms);
            activated = RunAsNobody(activate) == 0;
        }
        ASSERT_TRUE(activated) << ReadFile(errPath);
        ASSERT_TRUE(OrvelixRunsWithin(10s, true)) << "xscreensaver did not start orvelix";
        std::this_thread::sleep_for(1500ms);

        const Screenshot shot = Capture();
        ExpectTheField(shot);

        ASSERT_EQ(RunAsNobody(deactivate), 0);
        EXPECT_TRUE(OrvelixRunsWithin(10s, false)) << "orvelix outlived the screensaver";
    }
    void ShowsTheStarFieldAfter(const std::string& xscreensaverCommand) {
        pid = Start(AsNobody({"xscreensaver", "-no-splash"}), {}, errPath);
        ShowsTheStarFieldBetween(xscreensaverCommand, "xscreensaver-command -deactivate");
    }

    std::string home;
};

// A user's ~/.xscreensaver that lists the program alone.
TEST_F(XscreensaverTest, ActivatingItShowsTheStarFieldAndDeactivatingItEndsTheProgram) {
    std::ofstream(home + "/.xscreensaver") << "mode:\tone\n"
                                              "selected:\t0\n"
                                              "timeout:\t1:00:00\n"
                                              "lock:\tFalse\n"
                                              "splash:\tFalse\n"
                                              "fade:\tFalse\n"
                                              "unfade:\tFalse\n"
                                              "programs:\torvelix --root\t\\n\n";
    ASSERT_EQ(Run("chown nobody:nogroup " + home + "/.xscreensaver"), 0);
    ShowsTheStarFieldAfter("xscreensaver-command -activate");
}

// The way the README gives a user who has no ~/.xscreensaver yet: one
// command, and the program is the last of the animations xscreensaver runs,
// after its own list (which it numbers from 1).
TEST_F(XscreensaverTest, OneCommandListsItForAUserWithoutSettings) {
    const std::string settings = home + "/.xscreensaver";
    ASSERT_FALSE(std::filesystem::exists(settings));
    ASSERT_EQ(RunAsNobody("orvelix --install-xscreensaver"), 0);
    const std::string text = ReadFile(settings);
    int entries = 0;
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
        ++entries;
    ASSERT_GT(entries, 0) << text;
    ShowsTheStarFieldAfter("xscreensaver-command -select " + std::to_string(entries));
}

// Debian's package under MATE's screensaver, which finds its animations by
// their entries in applications/screensavers/: the package is unpacked over
// /usr in a mount namespace of the test's own (nothing is installed on the
// machine), and the screensaver runs with a session bus of its own and the
// settings a user gives it to show Orvelix alone.
TEST_F(XscreensaverTest, MatesScreensaverRunsItFromThePackagesEntry) {
    const char* package = std::getenv("ORVELIX_PACKAGE");
    if (package == nullptr || *package == '\0')
        GTEST_SKIP() << "ORVELIX_PACKAGE names no .deb (tools/test.sh sets it once it is made)";
    const std::string root = folder + "/package";
    ASSERT_EQ(Run("dpkg-deb -x '" + std::string(package) + "' '" + root + "'"), 0);
    const std::string busFile = home + "/session-bus";
    const std::string session =
        "gsettings set org.mate.screensaver mode single && "
        "gsettings set org.mate.screensaver themes \"['screensavers-orvelix']\" && "
        "gsettings set org.mate.screensaver lock-enabled false && "
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " +
        busFile + " && exec mate-screensaver --no-daemon";
    std::vector<std::string> argv{
        "/usr/bin/unshare",
        "--mount",
        "/bin/sh",
        "-c",
        "mount -t overlay overlay -o \"lowerdir=$0/usr:/usr\" /usr && exec \"$@\"",
        root};
    for (const std::string& a :
         AsNobody({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", session}))
        argv.push_back(a);
    pid = Start(argv, {}, errPath);
    ASSERT_GT(pid, 0);
    std::string bus;
    for (int i = 0; i < 100 && bus.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        bus = ReadFile(busFile);
        if (!bus.empty() && bus.back() != '\n') bus.clear();
    }
    ASSERT_FALSE(bus.empty()) << ReadFile(errPath);
    bus.pop_back();
    const std::string command =
        "env DBUS_SESSION_BUS_ADDRESS='" + bus + "' mate-screensaver-command ";
    ShowsTheStarFieldBetween(command + "--activate", command + "--deactivate");
}

}  // namespace
