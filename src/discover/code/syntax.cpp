#include "discover/code/syntax.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <work.h>

#include "core/reservations.hpp"
#include "platform/system.hpp"

extern "C" {
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
}

namespace tiravelon::code::syntax {

namespace {

struct KindName {
  K kind;
  std::string_view name;
  bool named;
};

// Every kind the readers test, as the rules spell it.
constexpr KindName KIND_NAMES[] = {
    {K::call_expression, "call_expression", true},
    {K::import_, "import", true},
    {K::identifier, "identifier", true},
    {K::comment, "comment", true},
    {K::string, "string", true},
    {K::import_statement, "import_statement", true},
    {K::export_statement, "export_statement", true},
    {K::import_require_clause, "import_require_clause", true},
    {K::catch_clause, "catch_clause", true},
    {K::binary_expression, "binary_expression", true},
    {K::parenthesized_expression, "parenthesized_expression", true},
    {K::template_string, "template_string", true},
    {K::template_substitution, "template_substitution", true},
    {K::await_expression, "await_expression", true},
    {K::await_, "await", false},
    {K::for_in_statement, "for_in_statement", true},
    {K::for_statement, "for_statement", true},
    {K::while_statement, "while_statement", true},
    {K::do_statement, "do_statement", true},
    {K::function_, "function", true},
    {K::arrow_function, "arrow_function", true},
    {K::method_definition, "method_definition", true},
    {K::generator_function, "generator_function", true},
    {K::function_expression, "function_expression", true},
    {K::function_declaration, "function_declaration", true},
    {K::generator_function_declaration, "generator_function_declaration", true},
    {K::aliased_import, "aliased_import", true},
    {K::import_from_statement, "import_from_statement", true},
    {K::import_spec, "import_spec", true},
    {K::package_clause, "package_clause", true},
    {K::package_identifier, "package_identifier", true},
    {K::const_spec, "const_spec", true},
    {K::package_declaration, "package_declaration", true},
    {K::scoped_identifier, "scoped_identifier", true},
    {K::import_declaration, "import_declaration", true},
    {K::asterisk, "asterisk", true},
    {K::static_, "static", false},
    {K::class_declaration, "class_declaration", true},
    {K::interface_declaration, "interface_declaration", true},
    {K::enum_declaration, "enum_declaration", true},
    {K::record_declaration, "record_declaration", true},
    {K::annotation_type_declaration, "annotation_type_declaration", true},
    {K::type_parameter, "type_parameter", true},
    {K::type_identifier, "type_identifier", true},
    {K::scoped_type_identifier, "scoped_type_identifier", true},
    {K::annotation, "annotation", true},
    {K::marker_annotation, "marker_annotation", true},
    {K::method_invocation, "method_invocation", true},
    {K::field_access, "field_access", true},
    {K::method_reference, "method_reference", true},
};
static_assert(std::size(KIND_NAMES) == static_cast<size_t>(K::count_));

constexpr std::string_view FIELD_NAMES[] = {
    "function", "arguments", "source", "body",  "parameter",   "operator", "left",
    "right",    "condition", "increment", "name", "module_name", "path",     "object",
};
static_assert(std::size(FIELD_NAMES) == static_cast<size_t>(F::count_));

// Where a pinned grammar spells a kind differently from the rules. The JavaScript-family
// grammars name the anonymous function expression "function_expression" and keep "function"
// only as the keyword token, so a rule's "function" boundary is that kind.
struct Rename {
  Lang lang;
  K kind;
  std::string_view name;
};
constexpr Rename RENAMES[] = {
    {Lang::typescript, K::function_, "function_expression"},
    {Lang::tsx, K::function_, "function_expression"},
    {Lang::javascript, K::function_, "function_expression"},
};

}  // namespace

std::string_view Node::text(std::string_view source) const {
  size_t from = start();
  size_t to = end();
  if (from > source.size()) from = source.size();
  if (to > source.size()) to = source.size();
  if (to < from) to = from;
  return source.substr(from, to - from);
}

Node Node::field(TSFieldId field) const {
  if (null() || field == 0) return Node();
  return Node(ts_node_child_by_field_id(node_, field));
}

Node Node::field(std::string_view name) const {
  if (null()) return Node();
  return Node(ts_node_child_by_field_name(node_, name.data(), static_cast<uint32_t>(name.size())));
}

namespace {

template <class Keep>
std::vector<Node> collect(Node node, Keep&& keep) {
  std::vector<Node> out;
  if (node.null()) return out;
  TSTreeCursor cursor = ts_tree_cursor_new(node.raw());
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      Node child(ts_tree_cursor_current_node(&cursor));
      if (keep(child, ts_tree_cursor_current_field_id(&cursor))) out.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

}  // namespace

// A node of at most this many children is read child by child: each lookup passes over the
// children before it, yet costs far less than a cursor step (hundreds of instructions in some
// grammars). A node of more children is read through a cursor, so no node costs more than its
// children.
constexpr uint32_t FEW_CHILDREN = 8;

std::vector<Node> children(Node node) {
  uint32_t count = node.child_count();
  if (count > FEW_CHILDREN) return collect(node, [](Node, TSFieldId) { return true; });
  std::vector<Node> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(ts_node_child(node.raw(), i));
  return out;
}

std::vector<Node> named_children(Node node) {
  uint32_t count = node.named_child_count();
  if (count > FEW_CHILDREN) return collect(node, [](Node child, TSFieldId) { return child.named(); });
  std::vector<Node> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(ts_node_named_child(node.raw(), i));
  return out;
}

std::vector<Node> children_by_field(Node node, TSFieldId field) {
  if (field == 0) return {};
  return collect(node, [field](Node, TSFieldId id) { return id == field; });
}

Tree::~Tree() {
  if (tree_) ts_tree_delete(tree_);
}

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    if (tree_) ts_tree_delete(tree_);
    tree_ = other.tree_;
    other.tree_ = nullptr;
  }
  return *this;
}

Parser::Parser() : parser_(ts_parser_new()) {}

Parser::~Parser() {
  if (parser_) ts_parser_delete(parser_);
}

Parser& Parser::operator=(Parser&& other) noexcept {
  if (this != &other) {
    if (parser_) ts_parser_delete(parser_);
    parser_ = other.parser_;
    language_ = other.language_;
    other.parser_ = nullptr;
  }
  return *this;
}

bool Parser::set_language(const TSLanguage* language) {
  if (!parser_ || !language || !ts_parser_set_language(parser_, language)) return false;
  language_ = language;
  return true;
}

namespace {

[[noreturn]] void out_of_memory(size_t size) {
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes", size);
  std::abort();
}

struct Spending {
  Budget budget;
  uint64_t checks = 0;
  uint64_t allocated = 0;
  uint64_t reads = 0;
  uint64_t steps = 0;
  uint64_t steps_before = ts_work_steps();  // the thread's count when the parse began
  uint64_t reached = 0;
  bool exhausted = false;
  // Where the parse's memory is reserved, and how much of it so far; the parse grows its
  // reservation as it allocates, up to what its cap may come to.
  Reservations::Held* held = nullptr;
  uint64_t granted = 0;
  uint64_t most = 0;
  bool preempted = false;  // its reservation could not grow: it stops, to run again on its cap
};

// `a + b * c`, or UINT64_MAX when it does not fit.
uint64_t capped_sum(uint64_t a, uint64_t b, uint64_t c) {
  if (c != 0 && b > (UINT64_MAX - a) / c) return UINT64_MAX;
  return a + b * c;
}

// The steps the parse may make so far: its base plus its share of the bytes reached.
uint64_t steps_allowed(const Spending& s) {
  return capped_sum(s.budget.steps, s.budget.steps_per_byte, s.reached);
}

// Tells the runtime where the parse becomes spent, so that its stack walks stop branching there
// rather than at the next check (work.h): at once when the budget has run out, else at the
// thread's count one past the steps allowed.
void hold(const Spending& s) {
  auto add = [](uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
  ts_work_set_limit(s.exhausted ? 0 : add(s.steps_before, add(steps_allowed(s), 1)));
}

// The least a reservation grows by: a few atomic additions for the largest real texts.
constexpr uint64_t GROWTH = uint64_t{16} << 20;

// Grows the parse's reservation past what it has allocated; when the memory is not there now, the
// parse stops at once and gives back what it holds, rather than wait while holding it, which
// could leave every parse waiting for the others.
void grow(Spending& s) {
  if (!s.held) return;
  const uint64_t more = std::min(std::max({s.allocated - s.granted, s.granted / 2, GROWTH}), s.most - s.granted);
  if (s.budget.memory->try_grow(*s.held, more)) {
    s.granted += more;
    return;
  }
  s.preempted = true;
  s.exhausted = true;
  hold(s);
}

// The spending of the budgeted parse running on this thread, if any.
thread_local Spending* SPENDING = nullptr;

// Adds `size` bytes to the parse's allocation; past its cap the parse is spent at once, since the
// runtime may be inside an operation that takes memory without end.
void count_allocation(size_t size) {
  Spending* s = SPENDING;
  if (!s) return;
  s->allocated += size;
  if (s->allocated > s->granted && s->granted < s->most && !s->exhausted) grow(*s);
  if (s->allocated > s->budget.allocated && !s->exhausted) {
    s->exhausted = true;
    hold(*s);
  }
}

void* counted_malloc(size_t size) {
  count_allocation(size);
  void* p = std::malloc(size);
  if (size > 0 && !p) out_of_memory(size);
  return p;
}

void* counted_calloc(size_t count, size_t size) {
  count_allocation(count * size);
  void* p = std::calloc(count, size);
  if (count > 0 && size > 0 && !p) out_of_memory(count * size);
  return p;
}

void* counted_realloc(void* buffer, size_t size) {
  count_allocation(size);
  void* p = std::realloc(buffer, size);
  if (size > 0 && !p) out_of_memory(size);
  return p;
}

bool over(Spending& s) {
  s.steps = ts_work_steps() - s.steps_before;
  return s.checks > s.budget.checks || s.allocated > s.budget.allocated || s.reads > s.budget.reads ||
         s.steps > steps_allowed(s);
}

struct Source {
  const char* data;
  uint32_t size;
  Spending* spending;
};

// The runtime's read of a text held whole in memory, at most `READ_CHUNK` bytes from `byte` on,
// so that the reads count the bytes the lexer goes over. Once the budget is spent the text
// ends there, which stops a lexer that rescans it from running on until the next check.
const char* read_source(void* payload, uint32_t byte, TSPoint, uint32_t* bytes_read) {
  auto* source = static_cast<Source*>(payload);
  Spending& spending = *source->spending;
  ++spending.reads;
  if (!spending.exhausted && over(spending)) {
    spending.exhausted = true;
    hold(spending);
  }
  if (spending.exhausted || byte >= source->size) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = std::min<uint32_t>(source->size - byte, READ_CHUNK);
  return source->data + byte;
}

// Called by the runtime at each progress check; true ends the parse.
bool spend(TSParseState* state) {
  auto* spending = static_cast<Spending*>(state->payload);
  ++spending->checks;
  // The steps are weighed against the bytes reached at the check before, as the runtime's own
  // test was since then (`hold`): a parse whose stack walks it cut short is one given up.
  if (over(*spending)) spending->exhausted = true;
  spending->reached = std::max<uint64_t>(spending->reached, state->current_byte_offset);
  hold(*spending);
  return spending->exhausted;
}

// The runtime allocates through the counting functions from the start of the process, before
// any thread can parse (the runtime's allocator is one set of global pointers). They add to the
// spending of the budgeted parse running on their thread, if any, and cost a thread-local load
// otherwise.
[[maybe_unused]] const bool COUNTING = [] {
  ts_set_allocator(&counted_malloc, &counted_calloc, &counted_realloc, &std::free);
  return true;
}();

// The allocation past which a reserved parse gives the memory it freed back to the system.
constexpr uint64_t RELEASED_PAST = uint64_t{64} << 20;

// What a parse reserves first: real texts take some tens of bytes a byte of text, and the
// runtime's pools a few megabytes.
constexpr uint64_t FIRST_RESERVED = uint64_t{16} << 20;
constexpr uint64_t FIRST_PER_BYTE = 64;

// The memory a parse under `budget` may come to.
uint64_t reserved(const Budget& budget) {
  const uint64_t more = budget.allocated / 8;
  return budget.allocated > UINT64_MAX - more ? UINT64_MAX : budget.allocated + more;
}

// Replaces `parser` with a new one for `language`, its pools and buffers empty; false when the
// runtime refuses the grammar.
bool renew(TSParser*& parser, const TSLanguage* language) {
  ts_parser_delete(parser);
  parser = ts_parser_new();
  return ts_parser_set_language(parser, language);
}

}  // namespace

Attempt Parser::parse(std::string_view text, Budget budget) {
  Attempt attempt;
  if (!parser_ || !language_ || text.size() > std::numeric_limits<uint32_t>::max()) return attempt;
  // The runtime holds most of what it asks for until the parse ends, so the parses running at
  // once hold at most what they reserved, and a parse may come to its cap and an eighth more: the
  // allocator's headers and rounding of each block, and the operation that passes the cap
  // (work.h). A parse first reserves what real texts take and grows it as it allocates; one
  // whose reservation cannot grow stops, gives everything back and runs again from the start on
  // its whole cap, reserved before it starts. Either way it does the same work on the same text,
  // so what it gives never depends on the parses beside it.
  const uint64_t most = reserved(budget);
  for (bool whole = false;; whole = true) {
    // A new parser for each text: the runtime's pools and buffers then start empty, so the work
    // counted is this text's alone, whatever the parser read before.
    if (!renew(parser_, language_)) return attempt;
    Reservations::Held held;
    Spending spending{budget};
    if (budget.memory) {
      spending.granted = whole ? most : std::min(most, FIRST_RESERVED + FIRST_PER_BYTE * text.size());
      spending.most = most;
      spending.held = &held;
      held = budget.memory->reserve(spending.granted);
    }
    Source source{text.data(), static_cast<uint32_t>(text.size()), &spending};
    TSInput input{&source, &read_source, TSInputEncodingUTF8, nullptr};
    SPENDING = &spending;
    hold(spending);
    TSTree* tree = ts_parser_parse_with_options(parser_, nullptr, input, TSParseOptions{&spending, &spend});
    // The allocator keeps what a thread freed for that thread's later use, and gives pages back
    // only a while after they were freed, which a thread waiting for its next reservation never
    // reaches: fifteen threads that had each given up a parse of 400 MB kept 6 GB between them.
    // So a large parse frees what it took while freed memory goes back at once, the buffers its
    // parser grew included (some tens of megabytes after a long recovery), before its
    // reservation goes.
    std::optional<platform::PromptRelease> releasing;
    if (budget.memory && spending.allocated > RELEASED_PAST) releasing.emplace();
    // The parser keeps nothing of this text for the next one, a parse given up midway included.
    ts_parser_reset(parser_);
    SPENDING = nullptr;
    // Later parses on this thread start unspent.
    ts_work_set_limit(UINT64_MAX);
    if (spending.preempted) {
      if (tree) ts_tree_delete(tree);
      if (releasing) renew(parser_, language_);
      continue;
    }
    attempt.checks = spending.checks;
    attempt.allocated = spending.allocated;
    attempt.reads = spending.reads;
    // A parse that ran past its budget between two checks may still have finished (on a text
    // cut short); it counts as given up all the same.
    if (over(spending)) spending.exhausted = true;
    attempt.steps = spending.steps;
    attempt.reached = spending.reached;
    if (tree && !spending.exhausted) {
      attempt.tree.emplace(tree);
    } else {
      if (tree) ts_tree_delete(tree);
      attempt.exhausted = spending.exhausted;
    }
    if (releasing) renew(parser_, language_);
    // A tree kept lives on unreserved while its readers walk it: real texts ask for a third of
    // their cap at most.
    return attempt;
  }
}

const TSLanguage* grammar(Lang lang) {
  // Indexed by the language byte; the eighth entry is never parsed.
  static const TSLanguage* const GRAMMARS[LANG_COUNT] = {
      tree_sitter_typescript(), tree_sitter_tsx(),  tree_sitter_javascript(),
      tree_sitter_python(),     tree_sitter_go(),   tree_sitter_c_sharp(),
      tree_sitter_java(),       tree_sitter_javascript(),
  };
  return GRAMMARS[static_cast<size_t>(lang)];
}

Vocabulary::Vocabulary(Lang lang) {
  const TSLanguage* language = grammar(lang);
  for (const KindName& k : KIND_NAMES) {
    std::string_view name = k.name;
    for (const Rename& r : RENAMES) {
      if (r.lang == lang && r.kind == k.kind) name = r.name;
    }
    kinds_[static_cast<size_t>(k.kind)] = ts_language_symbol_for_name(
        language, name.data(), static_cast<uint32_t>(name.size()), k.named);
  }
  for (size_t i = 0; i < std::size(FIELD_NAMES); ++i) {
    fields_[i] = ts_language_field_id_for_name(language, FIELD_NAMES[i].data(),
                                               static_cast<uint32_t>(FIELD_NAMES[i].size()));
  }
}

const Vocabulary& vocabulary(Lang lang) {
  static const Vocabulary VOCABULARIES[LANG_COUNT] = {
      Vocabulary(Lang::typescript), Vocabulary(Lang::tsx),    Vocabulary(Lang::javascript),
      Vocabulary(Lang::python),     Vocabulary(Lang::go),     Vocabulary(Lang::csharp),
      Vocabulary(Lang::java),       Vocabulary(Lang::markup),
  };
  return VOCABULARIES[static_cast<size_t>(lang)];
}

}  // namespace tiravelon::code::syntax
