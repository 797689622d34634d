// The runtime's own single translation unit (its lib.c), with the steps of work.h counted: the
// files are included in the same order, and two of them are read with a hook around one call.
#include "work.h"

static _Thread_local uint64_t counted_steps;

uint64_t ts_work_steps(void) { return counted_steps; }

#include "alloc.c"
#include "get_changed_ranges.c"
#include "language.c"
#include "lexer.c"
#include "node.c"

// Every parse-table lookup of the parser is a step.
#define ts_language_table_entry(...) (++counted_steps, ts_language_table_entry(__VA_ARGS__))
#include "parser.c"
#undef ts_language_table_entry

#include "query.c"

// Every stack node that a walk down a parse stack hands to its callback is a step.
#define callback(...) (++counted_steps, callback(__VA_ARGS__))
#include "stack.c"
#undef callback

#include "subtree.c"
#include "tree_cursor.c"
#include "tree.c"
#include "wasm_store.c"
