// CI pipeline files, read without any CI system's schema: the file's scalars are flattened, and
// the command lines and path settings among them are cut into tokens; a token that names a
// scanned folder or file of a unit links the pipeline to that unit.
#include <algorithm>
#include <array>
#include <optional>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "discover/infra/infra.hpp"

namespace tiravelon::infra {

namespace {

using services::Source;
using services::UnitInfo;

// Under .github/ only these keys hold command text; elsewhere COMMAND_KEYS applies. A "script"
// entry in a GitHub workflow is therefore skipped, since it stands in neither this list nor
// PATH_KEYS.
constexpr std::array<std::string_view, 1> GITHUB_COMMAND_KEYS = {"run"};
// A key listed here is tested before PATH_KEYS, and its text has its comments blanked before it is
// cut into tokens.
constexpr std::array<std::string_view, 10> COMMAND_KEYS = {
    "script", "before_script", "after_script", "bash", "pwsh", "powershell", "inline", "inlineScript", "arguments",
    "command"};
// Matching is exact, so each spelling needs its own entry. The value is cut into tokens like a
// command, but each token counts as a path argument, so a bare folder name such as "api" is
// enough.
constexpr std::array<std::string_view, 19> PATH_KEYS = {
    "cwd",        "file",        "path",        "paths",      "chart",        "chartPath",
    "workingDir", "dockerfile",  "Dockerfile",  "dockerFile", "buildContext", "context",
    "changes",    "project",     "projects",    "solution",   "working-directory",
    "workingDirectory", "rootFolderOrFile"};
// Words that make the very next token a path argument: in "cd api" the token "api" may name a
// folder, while in "echo api" it is ignored for having no slash.
constexpr std::array<std::string_view, 11> PATH_MARKERS = {"cd",   "-f",    "-p",    "-C",        "-w",       "--dir",
                                                           "--cwd", "--file", "--prefix", "--project", "--context"};

// Rows are tried in order and the first hit decides, so "deploy" outranks "test": a step named
// "Deploy and verify" is a deploy step.
struct StageRule {
  std::string_view stage;
  std::array<std::string_view, 6> words;  // empty words are unused slots
};
constexpr std::array<StageRule, 2> STAGE_RULES = {{
    {"deploy", {"deploy", "helm upgrade", "helm install", "kubectl apply", "skaffold run", "release"}},
    {"test", {"test", "lint", "check", "verify", "scan", ""}},
}};

// First row found anywhere in the lowered step text wins. "cargo" comes before "go ", which
// "cargo build" also contains.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> TOOLS = {{
    {"docker", "docker"},   {"buildah", "docker"}, {"kaniko", "docker"},    {"dotnet", "dotnet"},
    {"msbuild", "dotnet"},  {"nuget", "dotnet"},   {"helm", "helm"},        {"kubectl", "kubectl"},
    {"kustomize", "kubectl"}, {"skaffold", "skaffold"}, {"terraform", "terraform"}, {"mvn", "maven"},
    {"maven", "maven"},     {"gradle", "gradle"},  {"npm", "npm"},          {"yarn", "npm"},
    {"pnpm", "npm"},        {"node", "npm"},       {"cargo", "cargo"},      {"go ", "go"},
    {"golang", "go"},       {"pip", "python"},     {"python", "python"},    {"poetry", "python"},
    {"pytest", "python"},
}};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// '=' separates so that "--file=services/api/Dockerfile" gives "--file" followed by the path, the
// same pair as when a space is written. '/', '.', ':' and '*' stay inside tokens because
// token_unit reads them.
bool is_separator(char32_t c) {
  switch (c) {
    case '"': case '\'': case '(': case ')': case ',': case ';': case '=': case '`':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

// A view into the text that was cut, with its byte offset there; that text must outlive the token.
struct Token {
  std::string_view text;
  size_t offset = 0;
};

// One pass over decoded characters; `start` is npos while between tokens, so runs of separators
// give no empty token. For cd "src/api" the result is "cd" at offset 0 and "src/api" at offset 4.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  size_t pos = 0;
  size_t start = std::string_view::npos;
  while (pos < text.size()) {
    size_t at = pos;
    char32_t c = unicode::decode(text, pos);
    if (is_separator(c)) {
      if (start != std::string_view::npos) out.push_back({text.substr(start, at - start), start});
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // The last token has no separator after it to close it.
  if (start != std::string_view::npos) out.push_back({text.substr(start), start});
  return out;
}

std::string_view stage_of(std::string_view lowered) {
  for (const StageRule& rule : STAGE_RULES) {
    for (std::string_view w : rule.words) {
      // Unused slots must be skipped: an empty string is found in every text, so the "test" row
      // would otherwise match each step that reaches it.
      if (!w.empty() && lowered.find(w) != std::string_view::npos) return rule.stage;
    }
  }
  return "build";
}

std::string_view tool_of(std::string_view lowered) {
  for (const auto& [sought, tool] : TOOLS) {
    if (lowered.find(sought) != std::string_view::npos) return tool;
  }
  return {};
}

// The unit of repository `repo` whose non-empty directory is the deepest one enclosing `path`.
const UnitInfo* unit_of_path(const Ctx& ctx, uint64_t repo, std::string_view path) {
  return ctx.lookups().deepest(repo, path);
}

// The unit that one token designates, by project name or by path; null when none.
const UnitInfo* token_unit(const Ctx& ctx, const PathIndex& paths, uint64_t repo, std::string_view token,
                           bool path_argument) {
  std::string_view last = file_name(token);
  if ((last.ends_with(".csproj") || last.ends_with(".fsproj")) && token.find('*') != std::string_view::npos) {
    std::string_view project = last.substr(0, last.size() - 7);
    auto units = ctx.lookups().with_project(repo, project);
    return units.size() == 1 ? units.front() : nullptr;
  }

  // Text with a variable, an expression or a URL scheme in it is not a literal path in the
  // repository.
  for (std::string_view bad : {"${", "$(", "{{", "://"}) {
    if (token.find(bad) != std::string_view::npos) return nullptr;
  }
  std::string_view rest = token;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  std::string path;
  for (std::string_view seg : split(rest, '/')) {
    if (seg.find_first_of("*?[") != std::string_view::npos) break;
    if (seg.empty() || seg == ".") continue;
    if (seg == ".." || seg.front() == '$' || seg.front() == '-') return nullptr;
    if (!path.empty()) path += '/';
    path += seg;
  }
  if (path.empty()) return nullptr;
  // A single word is too often an ordinary command word to be taken for a folder, unless its key
  // or the token before it says that it is a path.
  if (path.find('/') == std::string::npos && !path_argument) return nullptr;
  if (path.starts_with(".github")) return nullptr;
  // Without this check, any text that begins with a unit's folder would link to that unit, because
  // the lookup below accepts every path the folder encloses.
  if (!paths.covers(repo, path)) return nullptr;
  return unit_of_path(ctx, repo, path);
}

// Lines cut at line feeds, a carriage return before one dropped; a final line feed adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace

void pipeline(const Ctx& ctx, Pending& pending, uint64_t file) { pipeline(ctx, pending, file, ctx.paths()); }

// Each scalar with a known key is cut into tokens, each token is offered to token_unit, and each
// hit becomes one finding in `pending`, which merges repeats. A step that names two units
// therefore gives two links.
void pipeline(const Ctx& ctx, Pending& pending, uint64_t file, const PathIndex& paths) {
  const Source& src = ctx.sources[file];
  // The flattened scalars borrow their values from these trees, so `docs` has to live as long as
  // `list`.
  std::vector<yaml::Yaml> docs = yaml::parse(src.text);
  std::vector<Scalar> list;
  for (const yaml::Yaml& doc : docs) scalars(doc, "", "", list);
  if (list.empty()) return;
  std::vector<std::string_view> lines = lines_of(src.text);
  bool github = src.path.starts_with(".github/");
  std::string node = file_id(src.repo_name, src.path);

  for (const Scalar& s : list) {
    bool command = github ? one_of(GITHUB_COMMAND_KEYS, s.key) : one_of(COMMAND_KEYS, s.key);
    bool path_scalar = !command && one_of(PATH_KEYS, s.key);
    if (!command && !path_scalar) continue;
    // Blanking keeps the length and the line feeds, so token offsets still give the right line
    // within the scalar.
    std::string text = command ? without_comments(s.value) : std::string(s.value);
    if (text.empty()) continue;

    // The label of the enclosing step counts too: a step named "Deploy" that runs "make" gets the
    // stage "deploy".
    std::string step = ascii_lower(s.context + " " + std::string(s.value));
    std::string_view stage = s.key == "changes" || s.key == "paths" ? std::string_view("trigger") : stage_of(step);
    std::string_view tool = tool_of(step);

    std::vector<Token> tokens = tokens_of(text);
    std::optional<LineIndex> token_lines;  // built for the first token that names a unit
    for (size_t t = 0; t < tokens.size(); ++t) {
      const Token& tok = tokens[t];
      bool path_argument = path_scalar || (t > 0 && one_of(PATH_MARKERS, tokens[t - 1].text));
      const UnitInfo* unit = token_unit(ctx, paths, src.repo, tok.text, path_argument);
      if (!unit) continue;

      // The token's own line: a block scalar's text starts on the line after its key.
      Place at{.source = file, .line = s.line, .column = s.col};
      if (!token_lines) token_lines.emplace(text);
      uint64_t k = token_lines->line(tok.offset) - 1;
      for (uint64_t n : {s.line + k, s.line + k + 1}) {
        if (n < 1 || n > lines.size()) continue;
        std::string blanked;
        std::string_view line = lines[n - 1];
        // The source line is blanked like the scalar was, so a token is not located inside a
        // comment; columns do not move.
        if (command) {
          blanked = without_comments(line);
          line = blanked;
        }
        size_t found = line.find(tok.text);
        if (found == std::string_view::npos) continue;
        at = Place{.source = file, .line = static_cast<uint32_t>(n), .column = static_cast<uint32_t>(found + 1)};
        break;
      }
      pending.add(node, unit->id, "ci.path@1", Confidence::haute, at, tool, stage, tok.text);
    }
  }
}

}  // namespace tiravelon::infra
