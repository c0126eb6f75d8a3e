#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <mutex>

namespace cli {
namespace {

// The argument vector getopt_long reads: its own copies, ended by a null pointer as a
// program's argv is.
struct Argv {
  std::vector<std::string> texts;
  std::vector<char*> pointers;

  explicit Argv(std::span<const std::string_view> args) {
    texts.reserve(args.size() + 1);
    texts.emplace_back("orbiflux");
    for (const std::string_view a : args) texts.emplace_back(a);
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(texts.size()); }
};

// The row the argument names exactly, or nullptr.
const OptionSpec* spelt_as(std::span<const OptionSpec> table, std::string_view arg) {
  for (const OptionSpec& o : table) {
    if (arg == o.name || (!o.short_name.empty() && arg == o.short_name)) return &o;
  }
  return nullptr;
}

std::mutex getopt_lock;

}  // namespace

std::string Reading::fault_line() const {
  switch (fault) {
    case Fault::unknown:
      return "unknown option '" + std::string(at) + "'";
    case Fault::no_value:
      return std::string(at) + " needs a value";
    case Fault::repeated:
      return std::string(at) + " is given twice";
    case Fault::none:
    case Fault::operand:
      break;
  }
  return {};
}

Reading read(std::span<const std::string_view> args, std::span<const OptionSpec> table) {
  // getopt_long's view of the table. Its long names must end in a null character, so
  // they are copied out of the table's views. The short names go in optstring: '-' first
  // returns every other argument in its place (code 1) rather than moving it to the end,
  // ':' next tells a missing value (':') from an unknown option ('?'). What each code
  // means is not needed: the argument is looked up by its spelling below.
  std::vector<std::string> long_names;
  long_names.reserve(table.size());
  std::vector<option> longs;
  std::string shorts = "-:";
  for (const OptionSpec& o : table) {
    long_names.emplace_back(o.name.substr(2));
    longs.push_back({long_names.back().c_str(), o.takes_value ? required_argument : no_argument, nullptr, 0});
    if (!o.short_name.empty()) {
      shorts += o.short_name[1];
      if (o.takes_value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  Argv argv(args);
  Reading reading;
  const auto arg = [&](int index) { return args[static_cast<std::size_t>(index - 1)]; };
  const auto fail = [&](Fault fault, std::string_view at) {
    reading.fault = fault;
    reading.at = at;
    return reading;
  };

  const std::lock_guard<std::mutex> lock(getopt_lock);
  opterr = 0;  // every refusal is ours, one line
  optind = 0;  // 0, not 1: glibc and musl then forget all of the last reading
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the argument this call reads
    const int code = getopt_long(argv.count(), argv.pointers.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) {
      if (at >= argv.count()) return reading;
      // getopt_long stops at "--", and musl also at a lone "-".
      if (arg(at) == "--") return fail(Fault::unknown, arg(at));
      return fail(Fault::operand, arg(at));
    }
    if (code == 1) return fail(Fault::operand, arg(at));
    // Whatever getopt_long took the argument for (an abbreviation, --name=value, short
    // options run together), only the table's own spelling is an option.
    const OptionSpec* spec = spelt_as(table, arg(at));
    if (spec == nullptr) return fail(Fault::unknown, arg(at));
    if (code == ':') return fail(Fault::no_value, arg(at));
    if (code == '?') return fail(Fault::unknown, arg(at));
    const auto row = static_cast<std::size_t>(spec - table.data());
    for (const Given& g : reading.given) {
      if (g.option == row) return fail(Fault::repeated, arg(at));
    }
    reading.given.push_back({row, arg(at), spec->takes_value ? arg(optind - 1) : std::string_view()});
  }
}

std::optional<std::int64_t> whole_number(std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace cli
