#ifndef TIRAVELON_TS_WORK_H_
#define TIRAVELON_TS_WORK_H_
// A count of the syntax-tree runtime's steps that its own operation count leaves out: the
// parse-table lookups of the parser and the nodes that walks down a parse stack visit. Error
// recovery can spend any number of them inside one operation (every lookahead of a state tried
// on every stack version, a summary of a stack grown long with skipped tokens), so that a parse
// whose operations stay in proportion to its text still runs quadratic in it. The count is a
// pure function of the text and the grammar: the same parse makes the same steps on every run,
// machine and thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The steps counted so far on the calling thread (every parse on it adds to the same count).
uint64_t ts_work_steps(void);

#ifdef __cplusplus
}
#endif

#endif  // TIRAVELON_TS_WORK_H_
