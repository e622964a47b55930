// The settings as the manuals, the README's table, xscreensaver's settings
// page and the screensaver's dialog write them: every range and default
// there is the settings table's, so that one changed alone fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "display/settings.h"

namespace {

std::string Source(const std::string& path) {
    return std::string(ORVELIX_SOURCE_DIR) + "/" + path;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(Source(path));
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Low(const SettingRow& row, SettingHost host) {
    return SettingValueText(row, RangeOn(row, host).low);
}

std::string High(const SettingRow& row, SettingHost host) {
    return SettingValueText(row, RangeOn(row, host).high);
}

std::string Default(const SettingRow& row) {
    return SettingValueText(row, row.defaultValue);
}

// The first "A to B" of whole or decimal numbers in `text`, as "A to B";
// empty when there is none.
std::string FirstRange(const std::string& text) {
    static const std::regex range("([0-9]+(\\.[0-9]+)?) to ([0-9]+(\\.[0-9]+)?)");
    std::smatch m;
    return std::regex_search(text, m, range) ? m[1].str() + " to " + m[3].str() : "";
}

// A man page's paragraph for --NAME: the text after its .TP heading line,
// up to the next heading, with the escapes a reader does not see removed.
std::string ManParagraph(const std::vector<std::string>& page, const SettingRow& row) {
    std::string escaped;
    for (const char* c = row.name; *c != '\0'; ++c)
        escaped += *c == '-' ? "\\-" : std::string(1, *c);
    const std::string heading = ".BI \\-\\-" + escaped + " \"";
    for (size_t i = 1; i < page.size(); ++i) {
        if (page[i - 1] != ".TP" || page[i].rfind(heading, 0) != 0) continue;
        std::string text;
        for (size_t j = i + 1; j < page.size() && page[j].rfind(".TP", 0) != 0 &&
                               page[j].rfind(".SH", 0) != 0 && page[j].rfind(".PP", 0) != 0;
             ++j)
            text += (page[j][0] == '.' ? page[j].substr(page[j].find(' ') + 1) : page[j]) + " ";
        return std::regex_replace(text, std::regex("\\\\f[BIRP]|\\\\"), "");
    }
    return "";
}

void CheckManPage(const char* path, SettingHost host) {
    const std::vector<std::string> page = Lines(path);
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & host) == 0) continue;
        SCOPED_TRACE(std::string(path) + ": --" + row.name);
        const std::string text = ManParagraph(page, row);
        ASSERT_FALSE(text.empty()) << "no paragraph for --" << row.name;
        if (row.kind == SettingKind::Colour) continue;
        EXPECT_EQ(FirstRange(text), Low(row, host) + " to " + High(row, host)) << text;
        if (row.defaultText == nullptr) {
            EXPECT_NE(text.find("(default " + Default(row)), std::string::npos) << text;
        }
    }
}

// Every host finds a setting's value at its id, and its option by its name.
TEST(SettingsTable, EachRowStandsAtItsIdUnderANameOfItsOwn) {
    for (int i = 0; i < SETTING_COUNT; ++i) {
        EXPECT_EQ(SETTINGS[i].id, i) << SETTINGS[i].name;
        for (int j = 0; j < i; ++j) EXPECT_STRNE(SETTINGS[i].name, SETTINGS[j].name);
    }
}

TEST(SettingsInTheDocuments, ManPagesGiveTheTablesRangesAndDefaults) {
    CheckManPage("docs/orvelix.6", ON_DESKTOP);
    CheckManPage("docs/orvelix-render.1", ON_RENDER);
}

// | `--stars N` | 1 to 100000 | 4028 | the first N stars ... |
TEST(SettingsInTheDocuments, ReadmeTableGivesTheTablesRangesAndDefaults) {
    static const std::regex tableRow("^\\| `--([a-z-]+) [A-Z]+` \\| ([^|]*) \\| ([^|]*) \\|.*");
    std::map<std::string, std::smatch> rows;
    const std::vector<std::string> readme = Lines("README.md");
    std::vector<std::smatch> matches(readme.size());
    for (size_t i = 0; i < readme.size(); ++i)
        if (std::regex_match(readme[i], matches[i], tableRow))
            rows[matches[i][1].str()] = matches[i];
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & ON_DESKTOP) == 0) continue;
        SCOPED_TRACE(std::string("README.md: --") + row.name);
        ASSERT_EQ(rows.count(row.name), 1u) << "no row for --" << row.name;
        const std::smatch& m = rows[row.name];
        if (row.kind != SettingKind::Colour) {
            EXPECT_EQ(FirstRange(m[2].str()), Low(row, ON_DESKTOP) + " to " + High(row, ON_DESKTOP))
                << m[2].str();
        }
        if (row.defaultText == nullptr) {
            EXPECT_EQ(m[3].str(), Default(row));
        }
        rows.erase(row.name);
    }
    for (const auto& [name, m] : rows) ADD_FAILURE() << "README.md: --" << name << " is no setting";
}

// <number id="stars" ... arg="--stars %" ... low="1" high="100000" default="4028"/>
TEST(SettingsInTheDocuments, XscreensaverSettingsPageGivesTheTablesRanges) {
    std::stringstream whole;
    whole << std::ifstream(Source("docs/orvelix.xml")).rdbuf();
    const std::string xml = whole.str();
    static const std::regex element("<(number|string|boolean|select)\\b([^>]*)>");
    const auto attribute = [](const std::string& text, const std::string& name) {
        std::smatch m;
        return std::regex_search(text, m, std::regex("\\b" + name + "=\"([^\"]*)\"")) ? m[1].str()
                                                                                      : "";
    };
    std::map<std::string, std::string> offered;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element);
         it != std::sregex_iterator(); ++it) {
        std::smatch m;
        const std::string attributes = (*it)[2].str();
        const std::string arg = attribute(attributes, "arg");
        if (std::regex_search(arg, m, std::regex("^--([a-z-]+) %$")))
            offered[m[1].str()] = (*it)[1].str() + attributes;
    }
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & ON_SETTINGS_PAGE) == 0) continue;
        SCOPED_TRACE(std::string("docs/orvelix.xml: --") + row.name);
        ASSERT_EQ(offered.count(row.name), 1u) << "no control for --" << row.name;
        const std::string& control = offered[row.name];
        if (control.rfind("number", 0) == 0) {
            EXPECT_EQ(attribute(control, "low"), Low(row, ON_DESKTOP));
            EXPECT_EQ(attribute(control, "high"), High(row, ON_DESKTOP));
            EXPECT_EQ(attribute(control, "default"), Default(row));
        }
        offered.erase(row.name);
    }
    for (const auto& [name, c] : offered)
        ADD_FAILURE() << "docs/orvelix.xml: --" << name << " is no setting";
}

// LTEXT "&Stars (1 to 100000):", ... then EDITTEXT IDC_STARS, ...
TEST(SettingsInTheDocuments, SaverDialogGivesTheTablesRanges) {
    std::map<int, std::string> controls;  // number -> name
    static const std::regex define("^#define (IDC_[A-Z_]+) ([0-9]+)");
    for (const std::string& line : Lines("display/resources/saver_dialog.h")) {
        std::smatch m;
        if (std::regex_search(line, m, define)) controls[std::stoi(m[2].str())] = m[1].str();
    }
    const std::vector<std::string> script = Lines("display/resources/orvelix_scr.rc");
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & IN_SAVER) == 0) continue;
        SCOPED_TRACE(std::string("orvelix_scr.rc: ") + row.dialogName);
        ASSERT_EQ(controls.count(row.dialogControl), 1u);
        const std::regex field("^\\s*EDITTEXT\\s+" + controls[row.dialogControl] + "\\b");
        std::string label;
        for (size_t i = 1; i < script.size(); ++i)
            if (std::regex_search(script[i], field) &&
                script[i - 1].find("LTEXT") != std::string::npos)
                label = script[i - 1];
        ASSERT_FALSE(label.empty()) << "no labelled field " << controls[row.dialogControl];
        // The seed's label says what an empty field means instead.
        if (row.id != SETTING_SEED) {
            EXPECT_EQ(FirstRange(label), Low(row, IN_SAVER) + " to " + High(row, IN_SAVER))
                << label;
        }
    }
}

}  // namespace
