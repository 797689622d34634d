#pragma once
// The end of a process that holds much memory. The system frees a process's memory on one
// processor once it has ended: for the gigabyte of a large scan that takes longer than writing
// its map. Handed back on several processors first, it is gone in a third of the time.

namespace tiravelon::platform {

/// Ends the process with status `code`: the standard streams are flushed, the process's private
/// memory is handed back to the system on several threads, then the process ends at once, with
/// no destructor of static objects or exit handler run. Returns, having changed nothing but the
/// flushed streams, when that is not worth it or not safe: the process holds little memory, has
/// other threads running, or the system does not say where its memory lies. The caller then
/// ends as usual.
void exit_releasing_memory(int code);

}  // namespace tiravelon::platform
