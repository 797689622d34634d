#pragma once
// The records and steps of the call-site scan: per-file facts, function definitions, call
// detection, argument reading, callee lists, verbs, wrapper inference and constant inlining.
// Private to the area.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/regex.hpp"
#include "discover/front/front.hpp"

namespace tiravelon::front {

// ---- Records ----

/// Which argument of a call is picked: the argument at `index` (Arg), or, with a `key`, the
/// property `key` of the object passed at `index` (Key).
struct Selector {
  std::optional<std::string> key;
  size_t index = 0;
  friend bool operator==(const Selector&, const Selector&) = default;
};

/// A wrapper's own URL expression, into which a caller's argument is put.
struct UrlTemplate {
  std::string text;       ///< as written in the wrapper's body
  size_t file = 0;        ///< the defining file
  size_t position = 0;    ///< byte offset of the expression in that file's text
  std::string parameter;  ///< the wrapper parameter the expression uses
  /// When the wrapper's request is a call of another wrapper: that wrapper's template, which the
  /// URL this one makes goes through next (a base address the inner wrapper adds, say).
  std::shared_ptr<const UrlTemplate> next;
  friend bool operator==(const UrlTemplate&, const UrlTemplate&) = default;
};

/// How the verb of a wrapper's own request is settled.
struct Verb {
  /// Always this verb, in capitals.
  struct Literal {
    std::string verb;
    friend bool operator==(const Literal&, const Literal&) = default;
  };
  /// The verb the caller passes in the argument `selector` picks, else `default_`.
  struct Forward {
    Selector selector;
    std::optional<std::string> default_;  ///< a verb expression
    friend bool operator==(const Forward&, const Forward&) = default;
  };
  /// The "method" member of each call's first argument, else the name it is called under.
  struct FromCall {
    friend bool operator==(const FromCall&, const FromCall&) = default;
  };
  std::variant<Literal, Forward, FromCall> value = FromCall{};
  friend bool operator==(const Verb&, const Verb&) = default;
};

/// A front-end function that sends a request whose URL comes from one of its parameters.
struct Wrapper {
  Selector url;                         ///< the caller's argument that carries the URL
  std::optional<UrlTemplate> template_;  ///< the wrapper's own URL expression
  Verb verb;
  friend bool operator==(const Wrapper&, const Wrapper&) = default;
};

/// What a callee name stands for.
struct Callee {
  /// A fetch-like function: requests are direct calls of the name.
  struct Fetch {
    friend bool operator==(const Fetch&, const Fetch&) = default;
  };
  /// An HTTP client object: requests are method calls on it.
  struct Client {
    friend bool operator==(const Client&, const Client&) = default;
  };
  std::variant<Fetch, Client, Wrapper> value = Fetch{};
  /// The wrapper record, or null for the other kinds.
  const Wrapper* wrapper() const { return std::get_if<Wrapper>(&value); }
  friend bool operator==(const Callee&, const Callee&) = default;
};

/// Names through which a file sends requests, longest first.
using CalleeList = std::vector<std::pair<std::string, Callee>>;

/// One detected call.
struct Call {
  std::string callee;                 ///< the name, followed for client objects by "." and the method
  std::optional<std::string> method;  ///< client objects: the method word as written
  Callee kind;
  size_t offset = 0;  ///< first byte of the callee in the searched text
  size_t open = 0;    ///< just after the '(' opening the arguments
};

/// One function definition of a source text.
struct FnDef {
  std::string name;  ///< plain, this.field for a class-field arrow function, or owner.member
  std::vector<std::vector<std::string>> params;  ///< one group per parameter; destructured keys start with '{'
  std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> defaults;  ///< with default texts
  size_t body_start = 0;
  size_t body_end = 0;  ///< exclusive
  friend bool operator==(const FnDef&, const FnDef&) = default;
};

/// What the call-site scan knows of one front-end source.
struct FileInfo {
  std::string text;  ///< script view with comments blanked: same length and lines as the file
  std::vector<Decl> decls;
  std::vector<FnDef> fns;
  ImportBindings imports;
  Exports exports;
  std::set<std::string> clients;  ///< names that denote an HTTP client object
};

/// Per-file facts by file index; absent for files that take no part.
using Infos = std::vector<std::optional<FileInfo>>;
/// The facts of every file of `files` that takes part in the call-site scan, from `blanked`, the
/// `blanked_sources` of `files`. Each file's facts depend on its own text only, so they can be
/// made before the imports the scan follows are resolved.
Infos site_facts(std::span<const endpoints::Input> files, std::vector<std::string> blanked);
/// The same from texts that other readers still read: each file's facts take a copy.
Infos site_facts(std::span<const endpoints::Input> files, std::span<const std::string> blanked);
/// The call sites of `sites(files, resolve)`, from the `site_facts` of `files`.
std::vector<Site> sites(std::span<const endpoints::Input> files, const Resolve& resolve, Infos infos);
/// Every wrapper found, by (defining file, function name).
using Wrappers = std::map<std::pair<size_t, std::string>, Wrapper>;

/// An argument or expression text with the byte offset where its piece of text starts.
using Piece = std::pair<std::string, size_t>;

// ---- Steps ----

/// Whether the call-site scan reads file `path`: a front-end source of the unit's own code (no
/// test, build tooling or bundled library), and no dependency copy, type declaration or minified
/// script.
bool takes_part(std::string_view path);
/// The comment-blanked script view of a file that takes part.
std::string blanked_script(std::string_view path, std::string_view source);
/// The facts of one file, or nothing for files that take no part.
std::optional<FileInfo> file_info(std::string_view path, std::string_view source);
/// The facts of a file that takes part, from its `blanked_script`.
FileInfo file_facts(std::string blanked);
/// `import_bindings` of a text whose comments are blanked already.
ImportBindings blanked_import_bindings(std::string_view text);

class Braces;
/// The function definitions of `text`, with method names qualified by `decls` (its declarations).
std::vector<FnDef> functions(std::string_view text, const std::vector<Decl>& decls);
/// The same, with the brace pairs of `text` already found.
std::vector<FnDef> functions(std::string_view text, const std::vector<Decl>& decls, const Braces& braces);
/// `declarations(text)`, with the brace pairs of `text` already found.
std::vector<Decl> declarations(std::string_view text, const Braces& braces);
/// The parameter groups of a parameter list, each name with its optional default text.
std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> params_with_defaults(
    std::string_view params_text);

/// Every call of the names of `callees` in `text`, one per position (the longest name wins),
/// sorted by offset; definitions of those names are no calls. With a `limit`, the first calls
/// only, found without looking further.
std::vector<Call> calls_in(std::string_view text, const CalleeList& callees, size_t limit = SIZE_MAX);
/// Where the argument list opening at `open` ends: its closing bracket, or, for a list never
/// closed (a truncated or broken file), `ARGUMENT_WINDOW` bytes on at most.
size_t argument_list_end(std::string_view text, size_t open);
/// How far a never-closed argument list is read, and the longest argument that is read.
inline constexpr size_t ARGUMENT_WINDOW = 16 * 1024;
/// Argument `index` of the argument list opening at `open`, trimmed; nothing for an argument
/// longer than `ARGUMENT_WINDOW`.
std::optional<Piece> arg_at(std::string_view text, size_t open, size_t index);
/// The argument (or options-object property) that `selector` picks.
std::optional<Piece> select(std::string_view text, size_t open, const Selector& selector);
/// The URL expression of `call`.
std::optional<Piece> call_url(std::string_view text, const Call& call);
/// Whether `text` uses `name` as a whole identifier that is not a member, outside the text of
/// its string and template literals (their placeholders are code).
bool mentions(std::string_view text, std::string_view name);
/// `text` of the same length with the contents of its string literals and the literal parts of
/// its template literals blanked: what is left is code, at its own offsets.
std::string code_only(std::string_view text);
/// The reading behind `code_only`, one byte at a time, so that a memo can read a whole text once
/// and know where it stands outside every literal.
class LiteralReader {
 public:
  /// Reads byte `i` of `text`, and the byte after it when that one is escaped, blanking in `out`
  /// (the same bytes at the same offsets) what lies inside a literal; the offset of the next byte
  /// to read. Set, `opens_placeholder` tells whether byte `i` is the '$' of a template's "${".
  size_t read(std::string_view text, size_t i, char* out, bool* opens_placeholder = nullptr);
  /// Whether the reading stands outside every literal and placeholder: where a reading that
  /// starts afresh stands.
  bool outside() const { return quote_ == 0 && open_.empty(); }

 private:
  // Each entry: a template literal ('`') or a placeholder inside one (with its brace depth).
  struct Open {
    bool placeholder;
    size_t depth;
  };
  std::vector<Open> open_;
  char quote_ = 0;  // the quote of a ' or " literal being read
};
/// Where the text of `piece`, an argument read from `text`, is written there: the same bytes
/// from its offset on, once white space is passed; else the piece's own text (a value taken
/// from elsewhere). A slice of `text` is read through the memo holding it.
std::string_view written(std::string_view text, const Piece& piece);
/// The object literal that `argument` names in `text` (a constant, or the result of a local
/// factory function), or nothing.
std::optional<std::string> object_value(std::string_view text, std::string_view argument);

/// The names through which file `file` sends requests: fetch functions, its client names, its own
/// wrappers and the wrappers it imports.
CalleeList callees_of(size_t file, const FileInfo& info, const std::set<std::string>& client_names,
                      const Wrappers& wrappers, const Infos& infos, const Resolve& resolve);
/// The wrappers of one defining file, in key order: a range of a `Wrappers` map.
using FileWrappers = std::pair<Wrappers::const_iterator, Wrappers::const_iterator>;
/// The same as `callees_of`, with the wrappers of each defining file given by `wrappers_of`.
CalleeList callees_through(size_t file, const FileInfo& info, const std::set<std::string>& client_names,
                           const std::function<FileWrappers(size_t)>& wrappers_of, const Infos& infos,
                           const Resolve& resolve);
/// The wrappers of `wrappers` defined in file `file`.
FileWrappers wrappers_in(const Wrappers& wrappers, size_t file);

/// A verb in capitals when `expr` is a quoted verb.
std::optional<std::string> literal_verb(std::string_view expr);
/// The verb a method or function name stands for, or "?".
std::string verb_name(std::string_view name);
/// The expression that denotes the verb of `call`.
std::optional<std::string> verb_expr(std::string_view text, const Call& call);
/// The name a wrapper forwards its verb from, when `arg` passes one on.
std::optional<std::string> verb_forward(std::string_view arg, std::optional<std::string_view> key);
/// The one verb written as a literal in `args_text`, when exactly one is.
std::optional<std::string> unique_verb_literal(std::string_view args_text);
/// The verb of a wrapper `fn` whose request is `call`, detected in `body` (its body text).
Verb wrapper_verb(const FnDef& fn, std::string_view body, const Call& call);

/// The wrapper that function `fn` of file `file` is, judged from the calls in its body with the
/// file's callee list of the current pass; nothing when it is none.
std::optional<Wrapper> judge(size_t file, const FileInfo& info, const FnDef& fn, const CalleeList& callees);

/// `expression`, written in file `file` (at byte `at` when known), with the constants and helpers
/// it names replaced by the values found in that file or the files it imports; a field read
/// through `this` is the one of the class whose code holds `at`, when that class declares it.
std::string inline_constants(size_t file, std::string_view expression, const Infos& infos, const Resolve& resolve,
                             uint8_t depth, std::optional<size_t> at = std::nullopt);
/// While it lives, what `inline_constants` works out on this thread for the names it looks up
/// in the files of `infos` (their imports followed with `resolve`) is kept: where each name is
/// defined, its parameters and body, and what that body evaluates to at each depth. The calls of
/// one file, which name the same constants and helpers over and over, then look each name up
/// once rather than once per call. Every answer is the one a lookup of its own gives, so long as
/// `infos` and `resolve` stay unchanged while it lives. Memos nest; one serves only the `infos`
/// and `resolve` it was made with (the same objects).
class InlineMemo {
 public:
  InlineMemo(const Infos& infos, const Resolve& resolve);
  ~InlineMemo();
  InlineMemo(const InlineMemo&) = delete;
  InlineMemo& operator=(const InlineMemo&) = delete;

  /// The innermost live memo of this thread made with exactly `infos` and `resolve`.
  static InlineMemo* of(const Infos& infos, const Resolve& resolve);

  struct Definitions;

 private:
  const Infos* infos_;
  const Resolve* resolve_;
  InlineMemo* outer_;
  std::unique_ptr<Definitions> definitions_;
  friend std::string inline_constants(size_t, std::string_view, const Infos&, const Resolve&, uint8_t,
                                      std::optional<size_t>);
};
/// The parameter names and expression body of the arrow function or value that starts at byte
/// `start` of `text`; nothing for block bodies and object literals.
std::optional<std::pair<std::vector<std::string>, std::string>> const_definition(std::string_view text,
                                                                                 size_t start);

// ---- Small text helpers of the area ----

/// The closing brace of every opening brace of a text, by the depth count of '{' and '}' alone
/// (strings and comments count like any other text): what `endpoints::matching_brace` finds from
/// each brace, found for all of them in one pass, so that nested bodies cost no rescans.
class Braces {
 public:
  explicit Braces(std::string_view text);
  /// Offset of the '}' closing the '{' at `open`, or the text's length when none does.
  size_t close(size_t open) const;

 private:
  std::string_view text_;
  std::vector<std::pair<size_t, size_t>> pairs_;  ///< (opening, closing) by opening offset
};

/// Of a list of spans (start, end exclusive), the one with the smallest span that holds an
/// offset, the earliest in the list on a tie: the declaration or function body that holds a call.
/// Offsets asked for in increasing order cost a logarithm each, however deep spans nest.
class Innermost {
 public:
  explicit Innermost(std::vector<std::pair<size_t, size_t>> spans);
  /// The index in the list of the innermost span holding `offset`, or nothing.
  std::optional<size_t> at(size_t offset);

 private:
  void restart();

  std::vector<std::pair<size_t, size_t>> spans_;
  std::vector<size_t> by_start_;  ///< indexes by start
  size_t entered_ = 0;            ///< spans of `by_start_` that start at or before the last offset
  size_t last_ = 0;
  std::set<std::pair<size_t, size_t>> open_;                 ///< (size, index) of spans entered, not left
  std::set<std::pair<size_t, size_t>> ends_;                 ///< (end, index) of the same
};

/// While it lives, the searches that the call-site scan makes in one text on this thread are
/// kept: the matches of the patterns built from names, the places of the words it looks for and
/// the closing bracket of every argument list. A file with thousands of calls, or with bodies
/// nested thousands deep, is then searched once per name rather than once per call or body.
/// Every answer is the one the search itself would give. Memos nest; a memo answers for its own
/// text and, where an answer is a position, for any slice of it.
class TextMemo {
 public:
  explicit TextMemo(std::string_view text);
  ~TextMemo();
  TextMemo(const TextMemo&) = delete;
  TextMemo& operator=(const TextMemo&) = delete;

  /// The innermost live memo of this thread for exactly `text` (same bytes at the same place).
  static TextMemo* of(std::string_view text);
  /// The outermost live memo of this thread whose text holds the slice `text`.
  static TextMemo* holding(std::string_view text);

  /// The last match of the run-time pattern `pattern` in the text before `pos`, as a search of
  /// that prefix finds it; nothing when there is none or the pattern does not compile.
  std::optional<Match> last_before(const std::string& pattern, size_t pos);
  /// The first match of `pattern` in the whole text.
  std::optional<Match> first(const std::string& pattern);
  /// The memo of `define(text, name)`.
  std::optional<std::string> definition(std::string_view name,
                                        std::optional<std::string> (*define)(std::string_view, std::string_view));
  /// Offsets in the memo's text of every occurrence of `word`, overlapping ones included.
  const std::vector<size_t>& occurrences(std::string_view word);
  /// The same when they were already asked for, else null.
  const std::vector<size_t>* known_occurrences(std::string_view word) const;
  /// Offset in the memo's text of the bracket closing the argument list that starts at `after`
  /// (just after its opening bracket), by the rule of `clients::call_len`; the text's length when
  /// none does; nothing when no opening bracket stands just before `after`. Asked in increasing
  /// order, all answers together cost at most four passes over the text.
  std::optional<size_t> closing(size_t after);
  /// Offset in the memo's text where the expression that starts at `from` ends, by the rule of
  /// `clients::top_level_end`, read over `limit` bytes at most: `from + limit` when it ends
  /// beyond them. Asked in increasing order, all answers together cost a few passes over the
  /// text; an answer the passes do not hold reads the `limit` bytes.
  size_t expression_end(size_t from, size_t limit = SIZE_MAX);
  /// `code_only` of a slice, as the memo keeps it: `bytes`, and one more byte, a blank, when
  /// `blank_after` (a slice that ends on the '$' of a "${", which the whole text keeps).
  struct Code {
    std::string_view bytes;
    bool blank_after = false;
  };
  /// `code_only` of the `size` bytes of the memo's text from `from`; nothing when the slice lies
  /// beyond the text. A few passes over the text answer for every slice that starts where one of
  /// them stands outside every literal; past them, the last slice read alone is kept, for the
  /// next question on it.
  std::optional<Code> code(size_t from, size_t size);
  /// The memo's text.
  std::string_view text() const { return text_; }

 private:
  const std::vector<Match>* all(const std::string& pattern);

  std::string_view text_;
  TextMemo* outer_;
  std::map<std::string, std::optional<std::vector<Match>>, std::less<>> matches_;
  std::map<std::string, std::optional<std::string>, std::less<>> definitions_;
  std::map<std::string, std::vector<size_t>, std::less<>> words_;
  /// The lists of one pass over the text from `start`: (just after opening, closing).
  struct ListPass {
    size_t start;
    std::vector<std::pair<size_t, size_t>> lists;
  };
  std::vector<ListPass> passes_;
  /// One pass over the text from `start` with the rule of `clients::top_level_end`: for each
  /// byte, the depth before it (relative to `start`), or `IN_LITERAL`; and for each depth, the
  /// places of the separators and closing brackets met at that depth.
  struct EndPass {
    static constexpr int32_t IN_LITERAL = INT32_MIN;
    size_t start;
    std::vector<int32_t> depth;
    std::unordered_map<int32_t, std::vector<size_t>> ends;
  };
  std::vector<EndPass> end_passes_;
  /// One reading of `code_only` from `start` to the end of the text: what it makes of those
  /// bytes, whether it stands outside every literal before each, and the '$' of the template
  /// placeholders it opens (a slice that ends on one blanks it, having no '{' after it).
  struct CodePass {
    size_t start;
    std::string code;
    std::vector<bool> outside;
    std::vector<size_t> placeholders;
  };
  std::vector<CodePass> code_passes_;
  /// The last slice read alone: (start, size) and its `code_only`.
  std::pair<size_t, size_t> alone_at_{SIZE_MAX, 0};
  std::string alone_;
};

/// The last match of `pattern` (a run-time pattern text) in `text` before `pos`, through the
/// live memo of `text` when there is one.
std::optional<Match> last_match_before(const std::string& pattern, std::string_view text, size_t pos);
/// The first match of `pattern` in `text`, through the live memo of `text` when there is one.
std::optional<Match> first_match(const std::string& pattern, std::string_view text);
/// `open` + `clients::call_len(text from open)`, through a live memo holding `text`.
size_t call_end(std::string_view text, size_t open);
/// `from` + `clients::top_level_end` of the `limit` bytes of `text` from `from` (all of the rest
/// by default), through a live memo holding `text`.
size_t expression_end(std::string_view text, size_t from, size_t limit = SIZE_MAX);
/// Offsets in `text` of the occurrences of `word` that lie wholly inside it.
std::vector<size_t> occurrences_in(std::string_view text, std::string_view word);
/// Whether `word` (not empty) occurs in `text`: through the places a live memo already knows,
/// else by a search that stops at the first one.
bool occurs_in(std::string_view text, std::string_view word);

/// Whether `c` opens or closes a string or template literal.
inline bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }
/// A parameter name without the leading '{' that marks a destructured key.
inline std::string_view without_braces(std::string_view name) {
  while (name.starts_with('{')) name.remove_prefix(1);
  return name;
}
/// 1-based line of byte `offset` of `text` (capped at its length).
size_t line_at(std::string_view text, size_t offset);
/// Whether every character of `text` is a Unicode letter or digit, '_' or '$'.
bool identifier_chars(std::string_view text);
/// `subject` with every match of `re` replaced by what `with` makes of it, inserted literally.
template <class With>
std::string replace_matches(const Regex& re, std::string_view subject, With with) {
  std::string out;
  size_t last = 0;
  for (const Match& m : re.find_all(subject)) {
    out.append(subject, last, m.start() - last);
    out += with(m);
    last = m.end();
  }
  out.append(subject, last);
  return out;
}

}  // namespace tiravelon::front
