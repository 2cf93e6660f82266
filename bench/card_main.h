#pragma once
// The main of the benchmarks that run against the simulated card: it lays a
// machine with the default cards in a sandbox of its own, starts the card
// and runs the benchmarks the command line names.

#include "sim/testing/sandbox.h"

// The machine the benchmarks run on, while they run.
TSandbox& BenchMachine();
