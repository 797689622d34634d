// The runtime's own single translation unit (its lib.c), with the steps of work.h counted: the
// files are included in the same order, two of them read with hooks around a few calls and from
// the copies that the build patches (third_party/tree-sitter/CMakeLists.txt).
#include "work.h"

#include <stdbool.h>

static _Thread_local uint64_t counted_steps;
static _Thread_local uint64_t step_limit = UINT64_MAX;

uint64_t ts_work_steps(void) { return counted_steps; }

void ts_work_set_limit(uint64_t steps) { step_limit = steps; }

// Whether the parse on this thread has spent its steps (or been stopped): read by the patched
// progress check and stack walks.
static inline bool ts_work_spent(void) { return counted_steps >= step_limit; }

#include "alloc.c"
#include "get_changed_ranges.c"
#include "language.c"
#include "lexer.c"
#include "node.c"

// Every parse-table lookup of the parser is a step.
#define ts_language_table_entry(...) (++counted_steps, ts_language_table_entry(__VA_ARGS__))
#include "patched/parser.c"
#undef ts_language_table_entry

#include "query.c"

// Every stack node that a walk down a parse stack hands to its callback is a step, and so is
// every subtree that a walk copies when it branches off a new path.
#define callback(...) (++counted_steps, callback(__VA_ARGS__))
#define ts_subtree_array_copy(self, dest) \
  (counted_steps += (self).size, ts_subtree_array_copy(self, dest))
#include "patched/stack.c"
#undef ts_subtree_array_copy
#undef callback

#include "subtree.c"
#include "tree_cursor.c"
#include "tree.c"
#include "wasm_store.c"
