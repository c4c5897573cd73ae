// What the main functions of the miners (fim_closed, setmine) share: a
// closed pipe as output is a write error like any other, not a signal, and
// every failure is one line on standard error and status 1.
#pragma once

namespace fim {

// Ignores SIGPIPE, then returns run(argc, argv). A failure it throws is
// written to standard error as one line, and the result is 1: a FimError
// as its message, std::bad_alloc as "Error: out of memory", any other
// std::exception as "Error: " and its text.
int run_miner(int (*run)(int argc, char** argv), int argc, char** argv);

}  // namespace fim
