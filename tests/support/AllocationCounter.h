// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the program's heap allocations, for tests and benchmarks that show
// that a piece of code allocates nothing.

/// The number of times operator new has run in this program so far. Linking
/// the library that holds this function replaces the global operator new
/// and delete with counting ones.
long AllocationCount();
