// The last year of a repository's history, from the "git" command: which commits touched each
// path, and the date of the last commit touching a list of files. Every failure leaves the
// history unavailable; none is reported.
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "report/cost/cost.hpp"
#include "report/cost/lines.hpp"
#include "core/unicode.hpp"
#include "platform/process.hpp"

namespace tiravelon::cost {

namespace {

constexpr int64_t YEAR_SECONDS = 365LL * 86400;

/// Runs "git" in `dir` with `args`. Pathspecs are taken literally (a file named "*.ts" or
/// ":(top)x" is that file), paths print unquoted, and the repository's own configuration cannot
/// start a program of its choosing (a file-system monitor, a signature checker). Nothing when the program cannot start or, with
/// `need_success`, when it fails or its output overflows.
std::optional<std::string> git(std::string_view dir, std::initializer_list<std::string_view> args,
                               std::span<const std::string> paths = {}, bool need_success = true) {
  std::vector<std::string> argv = {"git", "--literal-pathspecs", "-c", "core.quotepath=off", "-c",
                                   "core.fsmonitor=false", "-c", "log.showSignature=false", "-C", std::string(dir)};
  for (std::string_view a : args) argv.emplace_back(a);
  for (const std::string& p : paths) argv.push_back(p);
  auto run = platform::run_capture(argv);
  if (!run) return std::nullopt;
  if (need_success && (run->status != 0 || run->truncated)) return std::nullopt;
  return unicode::lossy(run->out);
}

}  // namespace

std::string History::since_argument(int64_t commit_time) {
  using namespace std::chrono;
  const sys_seconds start{seconds{commit_time - YEAR_SECONDS}};
  const year_month_day d{floor<days>(start)};
  return fmt::format("--since={:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

std::optional<int64_t> History::parse_commit_time(std::string_view output) {
  std::string_view t = unicode::trim(output);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  // Accumulated as a negative number, so that the smallest value fits too.
  int64_t value = 0;
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

void History::record_log(std::string_view output) {
  uint32_t commit = 0;
  for_each_line(output, [&](std::string_view line) {
    if (line.empty()) return;
    if (line == "@") {
      ++commit;
      return;
    }
    changes[std::string(line)].insert(commit);
  });
}

History History::read(std::string_view dir) {
  History h;
  h.dir = std::string(dir);
  auto last = git(dir, {"log", "-1", "--format=%ct"});
  if (!last) return h;
  auto time = parse_commit_time(*last);
  if (!time || *time < std::numeric_limits<int64_t>::min() + YEAR_SECONDS) return h;
  const std::string since = since_argument(*time);
  auto log = git(dir, {"log", since, "--relative", "--name-only", "--format=format:@", "--end-of-options", "--", "."});
  if (!log) return h;
  h.available = true;
  h.record_log(*log);
  return h;
}

const CommitSet& History::set_of(std::string_view path) const {
  static const CommitSet EMPTY;
  auto it = changes.find(std::string(path));
  return it == changes.end() ? EMPTY : it->second;
}

std::optional<std::string> History::last_change(std::span<const std::string> files) const {
  if (!available) return std::nullopt;
  auto out = git(dir, {"log", "-1", "--format=%cs", "--end-of-options", "--"}, files, false);
  if (!out) return std::nullopt;
  std::string_view date = unicode::trim(*out);
  if (date.empty()) return std::nullopt;
  return std::string(date);
}

const History& Histories::of(const std::string& dir) {
  auto it = read_.find(dir);
  if (it == read_.end()) it = read_.emplace(dir, History::read(dir)).first;
  return it->second;
}

}  // namespace tiravelon::cost
