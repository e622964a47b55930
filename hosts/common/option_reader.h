// A program's command line read through one table of options, on
// getopt_long: --NAME, --NAME=VALUE or --NAME VALUE, a short name where a
// row has one, and the arguments that are not options, in order. The
// errors are one line each and name what was given.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

#include "display/settings.h"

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
std::vector<OptionRow> SettingOptions(const std::vector<const SettingRow*>& rows);

// A host's whole command line, read in one way for every host: its own
// `count` options of `rows`, then an option --NAME VALUE for each setting
// of `settings` (as the host offers them), read into `values` as `host`
// takes them. Each of the host's own options goes to `option` (its index
// in `rows` and its value, nullptr for none) and each argument to
// `argument`; either answers Next to read on, Stop to end the reading
// there (an action such as --help) or Fail with `error` set. Answers false
// with `error` at the first mistake.
enum class Taken { Next, Stop, Fail };
struct CommandLine {
    int argc;
    const char* const* argv;
    const OptionRow* rows;
    int count;
    OptionReader::Dashes dashes = OptionReader::Dashes::Two;
};
bool ReadCommandLine(const CommandLine& line, const std::vector<const SettingRow*>& settings,
                     SettingHost host, Settings& values,
                     const std::function<Taken(int row, const char* value)>& option,
                     const std::function<Taken(const char* value)>& argument, std::string& error);

// One line of --help: the option's usage, and its help from `column` (on
// the next line after a usage too long for it).
std::string HelpLine(const std::string& usage, const std::string& help, size_t column = 19);
