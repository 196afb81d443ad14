#pragma once
// The test executable counts the heap allocations of each thread (operator new is replaced), so that
// tests can check that a path does not allocate.

// Allocations made by the calling thread so far.
long AllocationCount();
