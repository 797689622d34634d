#ifndef TIRAVELON_TS_WORK_H_
#define TIRAVELON_TS_WORK_H_
// A count of the syntax-tree runtime's steps that its own operation count leaves out: the
// parse-table lookups of the parser, the nodes that walks down a parse stack visit and the
// subtrees those walks copy. Error recovery can spend any number of them inside one operation
// (every lookahead of a state tried on every stack version, a summary of a stack grown long with
// skipped tokens), so that a parse whose operations stay in proportion to its text still runs
// quadratic in it. The count is a pure function of the text and the grammar: the same parse
// makes the same steps on every run, machine and thread.
//
// The runtime's own checks come only between operations, and one operation can take memory in
// the square of the text: at the end of a text that never closed its `<`, the recovery gathers
// every path through a parse stack whose versions merged at each line, each path with its own
// copy of the subtrees below it. So a parse also has a limit: once the thread's count reaches
// it, the parse is spent. Its walks down the parse stack (stack.c, patched at configure time)
// then follow one path and branch off no other, as they do when the runtime's own iterator limit
// is reached, and its progress is checked before every operation instead of every hundredth
// (parser.c, patched likewise), so that it ends at the next. What such a parse yields is given
// up; it only has to end soon and soundly.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The steps counted so far on the calling thread (every parse on it adds to the same count).
uint64_t ts_work_steps(void);

/// Makes the parse on the calling thread spent once the thread's count of steps reaches `steps`
/// (0: at once; UINT64_MAX, the start of every thread: never). It holds until it is set again.
void ts_work_set_limit(uint64_t steps);

#ifdef __cplusplus
}
#endif

#endif  // TIRAVELON_TS_WORK_H_
