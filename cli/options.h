#pragma once
// The command-line reader both programs share: getopt_long under rules of our own. An
// option is taken only as its table spells it, whole (no abbreviation, no --name=value),
// with its value, if it takes one, as the next argument; "--" is not an end of options
// but an option nobody has. Each program keeps its own table and says what each option
// means; this reads the arguments into the options given, in order, up to the first
// argument it cannot read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// One option, as it is spelt.
struct OptionSpec {
  std::string_view name;        // e.g. "--from"
  std::string_view short_name;  // a one-letter spelling ("-h"), or empty
  bool takes_value = false;     // the next argument is its value
};

// An option met on the command line.
struct Given {
  std::size_t option = 0;  // its row in the table
  std::string_view spelt;  // as given (its name or its short name)
  std::string_view value;  // empty for a switch
};

enum class Fault {
  none,
  unknown,   // not an option of the table, as spelt: "unknown option 'X'"
  no_value,  // an option that takes a value ends the command line: "X needs a value"
  repeated,  // an option given again: "X is given twice"
  operand,   // an argument that is not an option; each program words this itself
};

// What the command line holds: the options given, in order, up to the first fault.
// given's texts point into the arguments read.
struct Reading {
  std::vector<Given> given;
  Fault fault = Fault::none;
  std::string_view at;  // the argument at fault

  // The line that names the fault, for each fault but an operand ("" without one).
  std::string fault_line() const;
};

// Reads args, the arguments after the program's name, against the table. getopt_long's
// state is global: each reading starts it afresh and holds a lock while it runs, so
// readings may follow one another, or come from several threads, in one process.
Reading read(std::span<const std::string_view> args, std::span<const OptionSpec> table);

// The reader's view of a program's table of count rows: spec(row) says how each is spelt.
template <typename Row, std::size_t count, typename Spec>
constexpr std::array<OptionSpec, count> specs_of(const Row (&rows)[count], Spec spec) {
  std::array<OptionSpec, count> specs{};
  for (std::size_t i = 0; i != count; ++i) specs[i] = spec(rows[i]);
  return specs;
}

// A whole number from lo to hi, all of text (an optional minus sign, then decimal
// digits); nullopt otherwise.
std::optional<std::int64_t> whole_number(std::string_view text, std::int64_t lo, std::int64_t hi);

}  // namespace cli
