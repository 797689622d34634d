#include "preorder.h"

#include <stdlib.h>

#include "./language.h"
#include "./subtree.h"
#include "./tree.h"

// The children of one node still to walk: hidden nodes get a frame of their own, at the depth
// of their visible parent, since their children stand in their place.
typedef struct {
  Subtree parent;
  const TSSymbol *aliases;
  Length position;  // of the next child
  uint32_t index;
  uint32_t structural;
  uint32_t depth;  // visible depth of the children
} Frame;

typedef struct {
  Frame *frames;
  uint32_t size;
  uint32_t capacity;
} Stack;

static bool push(Stack *stack, const TSTree *tree, Subtree parent, Length position, uint32_t depth) {
  if (stack->size == stack->capacity) {
    uint32_t capacity = stack->capacity ? stack->capacity * 2 : 64;
    Frame *grown = (Frame *)realloc(stack->frames, capacity * sizeof(Frame));
    if (!grown) return false;
    stack->frames = grown;
    stack->capacity = capacity;
  }
  Frame *frame = &stack->frames[stack->size++];
  frame->parent = parent;
  frame->aliases = ts_language_alias_sequence(tree->language, parent.ptr->production_id);
  frame->position = position;
  frame->index = 0;
  frame->structural = 0;
  frame->depth = depth;
  return true;
}

// Whether the node of record `child` under `alias` (0: none) is named, as ts_node_is_named says.
static inline bool is_named(const TSTree *tree, Subtree child, TSSymbol alias) {
  return alias ? ts_language_symbol_metadata(tree->language, alias).named : ts_subtree_named(child);
}

// The kind id of the node of record `child` under `alias` (0: none), as ts_node_symbol says.
static inline TSSymbol symbol_of(const TSTree *tree, Subtree child, TSSymbol alias) {
  return ts_language_public_symbol(tree->language, alias ? alias : ts_subtree_symbol(child));
}

bool ts_preorder_walk(TSNode root, bool named_only, const unsigned char *leaf_kinds,
                      uint32_t leaf_kind_count, ts_preorder_visit visit, void *context) {
  if (ts_node_is_null(root)) return true;
  const TSTree *tree = root.tree;
  if (named_only && !ts_node_is_named(root)) return true;
  if (!visit(context, root, ts_node_symbol(root), 0)) return true;
  if (named_only && ts_node_named_child_count(root) == 0) return true;
  Subtree top = *(const Subtree *)root.id;
  if (ts_subtree_child_count(top) == 0) return true;

  Stack stack = {NULL, 0, 0};
  Length start = {root.context[0], {root.context[1], root.context[2]}};
  bool ok = push(&stack, tree, top, start, 1);
  while (ok && stack.size > 0) {
    Frame *frame = &stack.frames[stack.size - 1];
    uint32_t count = frame->parent.ptr->child_count;
    if (frame->index == count) {
      --stack.size;
      continue;
    }
    const Subtree *children = ts_subtree_children(frame->parent);
    const Subtree *child = &children[frame->index];
    Length position = frame->position;
    uint32_t depth = frame->depth;

    bool visible = ts_subtree_visible(*child);
    TSSymbol alias = 0;
    if (!ts_subtree_extra(*child)) {
      if (frame->aliases) alias = frame->aliases[frame->structural];
      frame->structural++;
    }
    if (alias) visible = true;
    frame->position = length_add(frame->position, ts_subtree_size(*child));
    frame->index++;
    if (frame->index < count) {
      frame->position = length_add(frame->position, ts_subtree_padding(children[frame->index]));
    }
    // `frame` may move once the stack grows: not used below.

    if (ts_subtree_child_count(*child) == 0) {
      if (!visible) continue;
      // Most leaves are bare tokens: judged from the record, without making a node for them.
      if (named_only && !is_named(tree, *child, alias)) continue;
      TSSymbol symbol = symbol_of(tree, *child, alias);
      if (leaf_kinds && (symbol >= leaf_kind_count || !leaf_kinds[symbol])) continue;
      visit(context, ts_node_new(tree, child, position, alias), symbol, depth);
      continue;
    }
    if (!visible) {
      if (ts_subtree_visible_child_count(*child) > 0) ok = push(&stack, tree, *child, position, depth);
      continue;
    }
    if (named_only && !is_named(tree, *child, alias)) continue;
    TSSymbol symbol = symbol_of(tree, *child, alias);
    // A node whose children are all hidden tokens is a leaf too.
    if (leaf_kinds && child->ptr->visible_child_count == 0 && (symbol >= leaf_kind_count || !leaf_kinds[symbol])) {
      continue;
    }
    TSNode node = ts_node_new(tree, child, position, alias);
    if (!visit(context, node, symbol, depth)) continue;
    if (named_only && child->ptr->named_child_count == 0) continue;
    ok = push(&stack, tree, *child, position, depth + 1);
  }
  free(stack.frames);
  return ok;
}
