// Helpers for tests of what a program writes to a terminal: run it with its
// standard error on a pseudo-terminal (standard output on a pipe), and
// work out what a terminal shows after a sequence of bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_program.h"

namespace testsupport {

struct TerminalRun {
  // Where the program runs: the foreground job of the terminal, or a job in
  // its background (as after `program &` in a shell).
  enum class Job { kForeground, kBackground };
  Job job = Job::kForeground;
  // Standard output is not read until this returns true for the bytes of
  // the terminal so far (asked after every read and every 0.1 s; nullptr:
  // read from the start), so that a program that writes more than a pipe
  // holds waits meanwhile. Waited for 60 s at most.
  std::function<bool(const std::string&)> hold_output_until;
  // Sent to the program (the foreground job only) once hold_output_until
  // has returned true (0: none).
  int signal = 0;
};

// Runs `exe args` in `cwd` with standard input on /dev/null, standard
// error on a new pseudo-terminal whose controlling process it is (its
// session's, in the background case), and standard output on a pipe.
// `err` holds every byte written to the terminal, as the terminal received
// it (a line feed arrives as "\r\n").
RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& cwd, const TerminalRun& how = TerminalRun());

// The text a terminal shows after `bytes`: its rows, each followed by "\n"
// but the last, which is left out when empty. Understands printable
// characters (written over what is there), "\r", "\n" and the erase to the
// end of the line ("\033[K"); any other control byte is shown as "^?".
std::string terminal_screen(const std::string& bytes);

// The texts drawn in place in `bytes`: each run of text between a carriage
// return and an erase to the end of the line, in order.
std::vector<std::string> lines_drawn_in_place(const std::string& bytes);

}  // namespace testsupport
