// A program's command line read through one table of options, on
// getopt_long: --NAME, --NAME=VALUE or --NAME VALUE, a short name where a
// row has one, and the arguments that are not options, in order. The
// errors are one line each and name what was given.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

struct OptionRow {
    const char* name;
    // no_argument, required_argument or optional_argument, as getopt_long
    // takes them (optional values only after '=').
    int hasArgument;
    // The short name, or 0 for none.
    char shortName;
    // What a missing value is called in the error, as "a window id".
    const char* valueName;
    // Only as written in full, never abbreviated: an action such as --help,
    // which a short option of another program's must not start by chance.
    bool wholeNameOnly = false;
};

class OptionReader {
  public:
    // Whether a long option may also be written with one dash (-root), as
    // getopt_long_only reads them; a short name then goes first.
    enum class Dashes { Two, OneOrTwo };
    // `rows` must outlive the reader.
    OptionReader(int argc, const char* const* argv, const OptionRow* rows, int count,
                 Dashes dashes = Dashes::Two);

    enum class Item { Option, Argument, Error, End };
    // The next item: for Option, `row` is its index in the table and `value`
    // its value (nullptr for none); for Argument, `value` is the argument;
    // for Error, `error` says what is wrong.
    Item Next(int& row, const char*& value, std::string& error);

  private:
    int argc_;
    char* const* argv_;
    const OptionRow* rows_;
    int count_;
    Dashes dashes_;
    std::string shortOptions_;
    // The table as getopt_long takes it.
    std::vector<option> longOptions_;
    bool optionsEnded_ = false;
};

// The settings `host` offers, as rows of an option table, each taking a
// value.
struct SettingRow;
std::vector<OptionRow> SettingOptions(const std::vector<const SettingRow*>& rows);

// One line of --help: the option's usage, and its help from `column` (on
// the next line after a usage too long for it).
std::string HelpLine(const std::string& usage, const std::string& help, size_t column = 19);
