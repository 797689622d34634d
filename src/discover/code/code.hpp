#pragma once
// Source parsing and import resolution: the single parse of every source file, its per-file
// facts, the resolution of imports to files of the target, and the shared path tests.

#include "discover/code/extract.hpp"
#include "discover/code/lang.hpp"
#include "discover/code/paths.hpp"
#include "discover/code/specs.hpp"
