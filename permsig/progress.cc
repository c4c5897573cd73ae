#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace permsig {

std::atomic<int64_t> progress_done{0};

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr char kErase[] = "\r\033[K";  // to the line's start, erase to its end

std::atomic<bool> active{false};    // started, on a terminal
std::atomic<bool> finished{false};  // never drawn again
std::atomic<bool> drawn{false};     // the line is on the terminal now
int line_fd = -1;
int64_t total = 0;
Clock::time_point started;
bool terminal_out = false, terminal_err = false;  // standard output and error are terminals

// One writer of the terminal at a time; `holds` counts the ProgressHolds
// alive, while which the line stays down.
std::timed_mutex write_lock;
int holds = 0;

std::thread drawer;
std::mutex wake_lock;
std::condition_variable wake;
bool stopping = false;

void write_text(const char* text, size_t size) {
  while (size > 0) {
    const ssize_t put = write(line_fd, text, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    size -= (size_t)put;
  }
}

// REQUIRES: write_lock held.
void erase_locked() {
  if (drawn.exchange(false)) write_text(kErase, sizeof kErase - 1);
}

std::string clock_text(double seconds) {
  const long long s = seconds > 0 ? (long long)seconds : 0;
  char text[32];
  snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string line_text() {
  const int64_t done = progress_done.load(std::memory_order_relaxed);
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " permutations, " +
                     clock_text(elapsed) + " elapsed";
  if (done > 0) text += ", about " + clock_text(elapsed * (double)(total - done) / (double)done) + " left";
  // A line wider than the terminal would wrap, and the carriage return
  // would go back to its last row only.
  struct winsize ws;
  if (ioctl(line_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && text.size() >= ws.ws_col)
    text.resize((size_t)ws.ws_col - 1);
  return text;
}

void draw() {
  std::lock_guard<std::timed_mutex> hold(write_lock);
  if (finished || holds > 0) return;
  // A job in the background does not write over the shell's line; what it
  // drew before has scrolled away with the shell's messages.
  const pid_t foreground = tcgetpgrp(line_fd);
  if (foreground >= 0 && foreground != getpgrp()) {
    drawn = false;
    return;
  }
  std::string line = "\r";
  line += line_text();
  line += "\033[K";
  write_text(line.data(), line.size());
  drawn = true;
}

void draw_until_stopped() {
  std::unique_lock<std::mutex> lock(wake_lock);
  while (!wake.wait_for(lock, kRedraw, [] { return stopping; })) {
    lock.unlock();
    draw();
    lock.lock();
  }
}

}  // namespace

void progress_start(int fd, int n_perm) {
  if (active || !isatty(fd)) return;
  line_fd = fd;
  total = n_perm;
  terminal_out = isatty(STDOUT_FILENO);
  terminal_err = isatty(STDERR_FILENO);
  progress_done = 0;
  started = Clock::now();
  active = true;
  drawer = std::thread(draw_until_stopped);
}

void progress_end() {
  if (!active) return;
  {
    std::lock_guard<std::mutex> lock(wake_lock);
    stopping = true;
  }
  wake.notify_all();
  if (drawer.joinable()) drawer.join();
  std::lock_guard<std::timed_mutex> hold(write_lock);
  finished = true;
  erase_locked();
}

void progress_erase_for_failure() {
  if (!active) return;
  finished = true;
  // The lock is held only while the line is written; a terminal that does
  // not take it (stopped output) must not keep the error from being told.
  if (write_lock.try_lock_for(std::chrono::seconds(1))) {
    erase_locked();
    write_lock.unlock();
  } else {
    erase_locked();
  }
}

void progress_erase_on_signal() {
  if (!active) return;
  finished = true;
  if (drawn.exchange(false)) {
    if (write(line_fd, kErase, sizeof kErase - 1) < 0) {
      // The process ends now: nothing else to do.
    }
  }
}

ProgressHold::ProgressHold(int fd) {
  if (!active) return;
  const bool terminal = fd == STDOUT_FILENO ? terminal_out : fd == STDERR_FILENO ? terminal_err : isatty(fd);
  if (!terminal) return;
  std::lock_guard<std::timed_mutex> hold(write_lock);
  holds++;
  erase_locked();
  held_ = true;
}

ProgressHold::~ProgressHold() {
  if (!held_) return;
  // What was written goes out while the line is down.
  fflush(stdout);
  std::lock_guard<std::timed_mutex> hold(write_lock);
  holds--;
}

}  // namespace permsig
