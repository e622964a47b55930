// The program's entry in ~/.xscreensaver: the text, and the file.
#include "hosts/desktop/xscreensaver_entry.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// xscreensaver's own list, as its app-defaults write it.
const char DEFAULTS[] =
    "*textURL:\t\thttps://example.org/feed\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

// The literal \n ends the command, and the real newline after it has no backslash before it, so
// the continued list stops here. An entry that is followed by another needs the extra backslash.
const char ADDED[] = "\t\t\t\torvelix --root\t\t\t\t    \\n\n";

TEST(XscreensaverEntry, IsAddedLastKeepingEveryOtherLine) {
    struct Case {
        const char* what;
        const char* userFile;
        const char* defaults;
        std::string expected;
    };
    const std::string userList =
        "mode:\t\tone\n"
        "selected:\t1\n"
        "programs:\t\t\t\t\t\t\t      \\\n"
        "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
        "-\t\t\t\tgrav --root\t\t\t    \\n\n"
        "pointerHysteresis: 10\n";
    const Case cases[] = {
        {"no file: xscreensaver's list, then the entry", "", DEFAULTS,
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
         "\t\t\t\tattraction --root\t\t\t    \\n\\\n" +
             std::string(ADDED)},
        {"a file with other savers", userList.c_str(), DEFAULTS,
         "mode:\t\tone\n"
         "selected:\t1\n"
         "programs:\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "-\t\t\t\tgrav --root\t\t\t    \\n\\\n" +
             std::string(ADDED) + "pointerHysteresis: 10\n"},
        {"a file without programs: and without a last newline", "lock:\tFalse", DEFAULTS,
         "lock:\tFalse\n"
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
         "\t\t\t\tattraction --root\t\t\t    \\n\\\n" +
             std::string(ADDED)},
        {"one entry on the line of programs:, without its \\n", "programs: maze -root\n", "",
         "programs: maze -root \\n\\\n" + std::string(ADDED)},
        {"an empty list", "programs:\n", "", "programs:\t\\\n" + std::string(ADDED)},
        {"no file and no xscreensaver", "", "", "programs:\t\\\n" + std::string(ADDED)},
        // xscreensaver reads the last of several definitions.
        {"two lists: the entry goes into the last",
         "programs: maze -root \\n\nlock: True\n"
         "programs: grav -root \\n\n",
         "",
         "programs: maze -root \\n\nlock: True\nprograms: grav -root \\n\\\n" + std::string(ADDED)},
        // CR LF line ends: a backslash before CR LF continues the line, and
        // every line keeps its CR LF, the new ones too.
        {"CR LF line ends",
         "lock:\tTrue\r\nprograms:\tmaze --root \\n\\\r\n\t\tgrav --root \\n\r\n"
         "mode: one\r\n",
         "",
         "lock:\tTrue\r\nprograms:\tmaze --root \\n\\\r\n\t\tgrav --root \\n\\\r\n"
         "\t\t\t\torvelix --root\t\t\t\t    \\n\r\nmode: one\r\n"},
        {"CR LF line ends and xscreensaver's list", "lock:\tTrue\r\n", "*programs: maze \\n\n",
         "lock:\tTrue\r\nprograms: maze \\n\\\r\n\t\t\t\torvelix --root\t\t\t\t    \\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool listed = true;
        EXPECT_EQ(WithOrvelixListed(c.userFile, c.defaults, listed), c.expected);
        EXPECT_FALSE(listed);
        // Once there, it is not added again.
        EXPECT_EQ(WithOrvelixListed(c.expected, c.defaults, listed), c.expected);
        EXPECT_TRUE(listed);
    }
}

TEST(XscreensaverEntry, FindsTheProgramInEveryFormOfAnEntry) {
    struct Case {
        const char* value;
        bool lists;
    };
    // The command word decides, after an optional "-", visual name and quoted title. A directory
    // before it is accepted, as in /usr/games/orvelix, but orvelix-render and xorvelix are other
    // commands, and in "maze --root -text orvelix" the word is only an argument.
    const Case cases[] = {
        {" orvelix --root \\n", true},
        {"maze -root \\n-  orvelix -root \\n", true},
        {"\"Orvelix\"  /usr/games/orvelix --root\\n", true},
        {"- default: \"Lensing\" orvelix\\n", true},
        {"GL: orvelix --window-id 0x40", true},
        {"orvelix-render --root \\n xorvelix\\n", false},
        {"maze --root -text orvelix\\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListsOrvelix(c.value), c.lists) << c.value;
}

// Binary mode and the stream buffer keep tabs and newlines exactly as stored, so the comparisons
// see the file's real bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file itself: written once, in place of the old one with its mode,
// and left alone when the entry is there.
TEST(XscreensaverEntry, AddsItToTheFileOnceAndSaysWhyItCannot) {
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
    // folder name afterwards.
    std::string pattern = ::testing::TempDir() + "orvelix-home-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string home = pattern, file = home + "/.xscreensaver";
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Later oldHome only tells
    // whether HOME was set at all.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // entry is installed.
    std::ofstream(file) << "lock:\tTrue\nprograms:\tmaze --root \\n\n";
    chmod(file.c_str(), 0600);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(InstallXscreensaverEntry(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "orvelix: added \"orvelix --root\" to the programs: of " + file + "\n");
    const std::string once = ReadAll(file);
    EXPECT_EQ(once, "lock:\tTrue\nprograms:\tmaze --root \\n\\\n" + std::string(ADDED));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. A replacement file created with
    // default permissions would usually fail here.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(InstallXscreensaverEntry(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "orvelix: " + file + " lists orvelix already\n");
    EXPECT_EQ(ReadAll(file), once);

    // A folder where the file should be: one line, exit 1, nothing left.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(InstallXscreensaverEntry(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "orvelix: cannot read " + file + ": Is a directory\n");
    // This remove deletes a directory only when it is empty. The next check then finds any
    // temporary file left beside it in the home folder.
    std::filesystem::remove(file);
    EXPECT_TRUE(std::filesystem::is_empty(home));

    if (oldHome != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove_all(home);
}

// A home of this test's own, as HOME for its length.
class XscreensaverHome : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvelix-home-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        home = pattern;
        file = home + "/.xscreensaver";
        said = home + ".stderr";
        const char* old = std::getenv("HOME");
        hadHome = old != nullptr;
        if (hadHome) savedHome = old;
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(home);
        std::filesystem::remove(said);
    }
    // The entry added in a process of its own, its stderr in `said`; its
    // exit status, or -1 when it was still running after `limit`, then
    // killed. With `stopWhileWriting`, SIGTERM as soon as the new file is
    // being written beside the old.
    int InstallInChild(std::chrono::milliseconds limit, bool stopWhileWriting = false) {
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen(said.c_str(), "w", stderr);
            const int code = InstallXscreensaverEntry();
            std::fflush(nullptr);
            _exit(code);
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        while (stopWhileWriting && Others().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (stopWhileWriting) kill(child, SIGTERM);
        int status = 0;
        while (waitpid(child, &status, WNOHANG) != child) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The names in the home but the file itself.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            if (entry.path() != file) names.push_back(entry.path().filename());
        return names;
    }
    std::string home, file, said, savedHome;
    bool hadHome = false;
};

// Anything but a regular file in its place is refused at once, in one line.
TEST_F(XscreensaverHome, AFifoInPlaceOfTheFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const int exitCode = InstallInChild(std::chrono::seconds(1));
    EXPECT_EQ(exitCode, 1) << "-1: still waiting after a second";
    EXPECT_EQ(ReadAll(said), "orvelix: cannot read " + file + ": not a regular file\n");
    EXPECT_TRUE(Others().empty());
}

// A stop signal while a large file is written leaves the old file, whole,
// and nothing beside it.
TEST_F(XscreensaverHome, AStopWhileWritingLeavesNoPartOfTheNewFile) {
    {
        std::ofstream out(file, std::ios::binary);
        out << "programs:\tmaze --root \\n\n";
        for (int i = 0; i < 100000; ++i) out << "!" << std::string(398, 'x') << "\n";
    }
    const std::string old = ReadAll(file);
    EXPECT_EQ(InstallInChild(std::chrono::seconds(10), true), 128 + SIGTERM);
    const std::vector<std::string> left = Others();
    EXPECT_TRUE(left.empty()) << left[0];
    EXPECT_TRUE(ReadAll(file) == old);
}

}  // namespace
