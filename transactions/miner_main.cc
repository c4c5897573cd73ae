/*
 * Wraps a miner's run function so that its exceptions end as a message and an exit status.
 */
#include "miner_main.h"

#include <csignal>
#include <cstdio>
#include <new>

#include "errors.h"

namespace fim {

int run_miner(int (*run)(int argc, char** argv), int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const FimError& e) {
    // FimError and bad_alloc derive from std::exception, so their handlers must precede the
    // general one.
    fprintf(stderr, "%s\n", e.what());
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "Error: out of memory\n");
  } catch (const std::exception& e) {
    fprintf(stderr, "Error: %s\n", e.what());
  }
  return 1;
}

}  // namespace fim
