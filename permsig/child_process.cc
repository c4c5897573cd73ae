#include "child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace permsig {

namespace {

// What the child needs, on the stack of the thread that starts it; the
// child writes only `error`.
struct Request {
  const char* path;
  char* const* argv;
  char* const* envp;
  ChildSetup setup;
  pid_t parent;
  sigset_t mask;  // the starting thread's mask, restored before execve
  volatile int error;
};

// The kernel's struct sigaction on x86-64.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};
constexpr int kKernelSigsetBytes = 8;

// The child, on a stack of its own but in the parent's memory: it makes
// only system calls, never the C library's wrappers (nor sanitizer
// interceptors) that could touch the parent's state, and ends in execve or
// exit.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void child_fail(Request* r, long err) {
  r->error = err > 0 ? (int)err : EINVAL;
  for (;;) syscall(SYS_exit, 127);
}

__attribute__((no_sanitize("address", "undefined"))) int child_main(void* arg) {
  Request* r = static_cast<Request*>(arg);
  // A handler of the parent would run here on the parent's memory: every
  // caught signal goes back to its default (ignored ones stay ignored, as
  // execve keeps them). The signals are blocked until the mask is restored.
  for (int sig = 1; sig <= 64; sig++) {
    KernelSigaction sa;
    if (syscall(SYS_rt_sigaction, sig, nullptr, &sa, kKernelSigsetBytes) != 0) continue;
    if (sa.handler == SIG_DFL || sa.handler == SIG_IGN) continue;
    KernelSigaction def = {SIG_DFL, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, sig, &def, nullptr, kKernelSigsetBytes);
  }
  // Killed when the starting thread ends; if the parent has already gone,
  // the signal will never come: do not start.
  if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_fail(r, errno);
  if (syscall(SYS_getppid) != r->parent) child_fail(r, ESRCH);
  if (r->setup.new_group && syscall(SYS_setpgid, 0, 0) != 0) child_fail(r, errno);
  for (int k = 0; k < 3; k++) {
    const int fd = r->setup.fd[k];
    if (fd < 0) continue;
    // dup2 onto itself would keep the close-on-exec flag.
    const long done = fd == k ? syscall(SYS_fcntl, fd, F_SETFD, 0) : syscall(SYS_dup2, fd, k);
    if (done < 0) child_fail(r, errno);
  }
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &r->mask, nullptr, kKernelSigsetBytes);
  syscall(SYS_execve, r->path, r->argv, r->envp);
  child_fail(r, errno);
}

constexpr size_t kChildStack = 64 << 10;

}  // namespace

pid_t start_child(const char* path, char* const argv[], const ChildSetup& setup) {
  Request r;
  r.path = path;
  r.argv = argv;
  r.envp = environ;
  r.setup = setup;
  r.parent = getpid();
  r.error = 0;
  // No signal is handled in the child before its handlers are reset.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &r.mask);
  pid_t pid = -1;
  int err = 0;
  void* stack = mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    err = errno;
  } else {
    // Returns once the child has called execve or ended.
    pid = clone(child_main, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &r);
    if (pid < 0) {
      err = errno;
    } else if (r.error != 0) {
      err = r.error;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid = -1;
    }
    munmap(stack, kChildStack);
  }
  pthread_sigmask(SIG_SETMASK, &r.mask, nullptr);
  if (pid < 0) errno = err;
  return pid;
}

}  // namespace permsig
