#ifndef TIRAVELON_TS_PREORDER_H_
#define TIRAVELON_TS_PREORDER_H_
// A pre-order walk of the visible nodes of a syntax tree that reads the runtime's own tree
// records: the same nodes, in the same order, as a tree cursor's first-child / next-sibling
// steps, at a fraction of their cost (the cursor re-derives its place from its stack at every
// step). Iterative: the depth of a tree costs heap, never call stack.

#include <stdbool.h>
#include <stdint.h>

#include "tree_sitter/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Called for each visible node (each named one only, with `named_only`) with its kind id (as
/// ts_node_symbol gives it) and the number of visible ancestors below `root`; returns whether to
/// walk the node's children.
typedef bool (*ts_preorder_visit)(void *context, TSNode node, TSSymbol symbol, uint32_t depth);

/// Walks `root` (visited first, at depth 0) and its visible descendants. With `named_only`,
/// anonymous nodes are neither visited nor entered, nor is a node without a named child.
/// With `leaf_kinds`, a node below `root` without visible children is visited only when its kind id `k`
/// is below `leaf_kind_count` and `leaf_kinds[k]` is set: most nodes of a tree are such leaves,
/// and most readers never look at them.
/// Returns false when memory for the walk ran out (the walk then stopped).
bool ts_preorder_walk(TSNode root, bool named_only, const unsigned char *leaf_kinds,
                      uint32_t leaf_kind_count, ts_preorder_visit visit, void *context);

#ifdef __cplusplus
}
#endif

#endif  // TIRAVELON_TS_PREORDER_H_
