#pragma once
// The work budget of one syntax-tree parse. The runtime's error recovery can spend time far out
// of proportion to a text (50,000 apostrophes in a TypeScript file kept it busy for 16 seconds),
// so each parse gets a budget proportional to the text's size plus a constant, counted in units
// of work and never in time (syntax.hpp, `Budget`): the same file under the same grammar is
// parsed, or given up, on every machine, every load and every run alike, which keeps each parse
// cache entry true for its key. A file past its budget is treated as one that does not parse.
//
// The constants come from bench/parse_work.cpp over 66,638 real files (497 MB: the Python 3.11
// and Go 1.19 standard libraries, the JDK 17 sources, the npm trees of the parse and walk
// benchmarks plus effect, zod, @tanstack, @trpc, react-native and its navigation, gesture and
// animation packages, C# from edge-js and react-native-windows, examples/ and tests/fixtures/).
// Largest ratios seen (JavaScript first, then TypeScript, TSX, Java, Go, Python, C#):
//   progress checks: 0.031 a byte in files over 1 KiB (0.031, 0.018, 0.013, 0.020, 0.022,
//     0.015, 0.016), 17 in a smaller file; allowed: 1 a byte plus 10,000;
//   allocation: in files over 8 KiB 124 bytes a byte (124, 118, 47, 78, 84, 63, 63); 260 in a
//     3 KiB Flow file; 255 KB in a file under 1 KiB; allowed: 384 a byte plus 16 MiB;
//   reads: 24 per 4 KiB in files over 8 KiB (8, 13, 5, 3, 3, 24, 4), 71 per 4 KiB in a 3 KiB
//     file, 18 in a file under 1 KiB; allowed: 256 per 4 KiB plus 1,000.
// The nearest any real file came to its budget: 10.6% of the allocation allowed then (1,024
// bytes a byte), so 27% of today's (an Emscripten build of the Draco decoder, 719 KB), 7.5% of
// its reads, 3.0% of its checks. Hostile texts stop early: 50,000 apostrophes in TypeScript
// asked for 8.9 GB in their 16 seconds, 130 times their allocation budget of 68 MB. Operations
// alone could not tell them: they make 0.043 checks a byte, each dearer as the error grows.
//
// The allocation cap is also what the memory of a parse comes to, since the runtime holds most
// of what it asks for until the parse ends, and the cap holds inside an operation too (work.h).
// It is three times the most that real files asked for, and no more: a text whose every line
// leaves a `<` open, in C# or Java, parses in linear time at 700 bytes a byte, so that under
// the earlier 1,024 a 1 MiB file held 870 MB. Under 384 such a file stops part-way, at 420 MB.
//
// Lookups and stack steps (work.h), over 19,800 files (the mixed tree of bench/mixed_tree.sh,
// examples/ and tests/fixtures/, and the npm packages react-native, react-native-windows and
// edge-js for Flow and C#): 1.1 a byte on average; the most in a file under 1 KiB 4,477; the
// largest ratios 30 a byte in Flow files under 4 KiB, 17 in files over 4 KiB, 11 over 16 KiB
// (Flow), 5.3 over 64 KiB. Allowed: 2,000,000 plus 16 for each byte the parse has reached, so a
// file is given up only when its steps run past 16 a byte for long enough to spend two million
// more. Two texts that spend few operations and little memory are given up near their start:
// "export {" and 80,000 comment openers (4,500 steps a byte, growing with the length, in 9.5
// seconds) and C# braces that never close (1,400 steps a byte, 110 microseconds a byte), both
// within a fifth of a second. The subtrees that stack walks copy count as steps as well: over
// 19,700 real files (222 MB: the Python, Go and JDK sources above, the npm packages of the parse
// benchmark and of the Flow and C# survey, examples/ and tests/fixtures/) they added 0.3% to the
// steps, 7% at most to one file, while a recovery that copies the subtrees of every path
// through a merged stack passes the cap on them.
//
// Each parse keeps within its cap, but a scan runs up to sixteen at once: fifteen files of 2 MB
// whose every line leaves a `<` open held 13 GB together. So every budgeted parse reserves its
// memory among those of the process (`parse_memory`), under one bound: 2 GiB, or a quarter of
// the machine's memory where that is less. It first reserves 16 MiB and 64 bytes a byte of text,
// then more as it allocates, up to its allocation cap and an eighth (the allocator's share),
// without waiting; one whose reservation cannot grow stops, gives back what it holds and parses
// again from the start on its whole cap, reserved before it starts (two of the largest text
// loaded, 882 MiB each, fit; a third waits). Ordinary files never wait, and a reservation past
// the bound is granted alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/reservations.hpp"
#include "discover/code/syntax.hpp"

namespace tiravelon::code {

/// Progress checks (a hundred parser operations each) allowed whatever the size.
inline constexpr uint64_t PARSE_CHECKS_BASE = 10'000;
/// Progress checks allowed per byte of text.
inline constexpr uint64_t PARSE_CHECKS_PER_BYTE = 1;
/// Bytes of allocation allowed whatever the size.
inline constexpr uint64_t PARSE_ALLOCATED_BASE = uint64_t{16} << 20;
/// Bytes of allocation allowed per byte of text.
inline constexpr uint64_t PARSE_ALLOCATED_PER_BYTE = 384;
/// Reads of the text allowed whatever the size.
inline constexpr uint64_t PARSE_READS_BASE = 1'000;
/// Bytes of text per read allowed (one read per 16 bytes: 256 per 4 KiB chunk).
inline constexpr uint64_t PARSE_BYTES_PER_READ = 16;
/// Lookups and stack steps allowed at the start of the text.
inline constexpr uint64_t PARSE_STEPS_BASE = 2'000'000;
/// Lookups and stack steps allowed per byte that the parse has reached.
inline constexpr uint64_t PARSE_STEPS_PER_BYTE = 16;

/// The most bytes the parses of the process reserve at once whatever the machine's memory...
inline constexpr uint64_t PARSE_MEMORY_BOUND = uint64_t{2} << 30;
/// ...a quarter of its physical memory where that is less...
inline constexpr uint64_t PARSE_MEMORY_SHARE = 4;
/// ...and never less than this, however little the machine has or says it has.
inline constexpr uint64_t PARSE_MEMORY_FLOOR = 4 * PARSE_ALLOCATED_BASE;

/// The bound on the caps of the parses in flight on a machine of `physical` bytes of memory (0
/// when unknown).
uint64_t parse_memory_bound(uint64_t physical);

/// The reservations of the process's parses, bound by `parse_memory_bound` of this machine.
Reservations& parse_memory();

/// The budget of a text of `bytes` bytes: each cap is its base plus its share of the size, its
/// allocation cap reserved in `parse_memory` while the parse runs.
syntax::Budget parse_budget(size_t bytes);

/// The line on standard error that says the file at `path` was left out because its parse ran
/// past its budget, ended by a line feed.
std::string over_budget_note(std::string_view path);

}  // namespace tiravelon::code
