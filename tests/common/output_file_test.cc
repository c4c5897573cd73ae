// The run's files (output_file.h): what stays of a file after a run that
// succeeds, fails or is stopped by a signal, for every kind of path (a new
// file, an existing one, a link, a device); the identity checks; the
// temporary kind. The unit's state is the process's, so every case runs in
// a child process of its own and the test looks at the files it leaves.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// Runs `body` in a child process that then exits with the status it
// returns (exit handlers included). Returns that status, or 128 + the
// signal that ended the child.
int in_child(const std::function<int()>& body) {
  // The child starts with a copy of unwritten stdio buffers and exit() flushes them, so text
  // pending here would otherwise come out twice.
  fflush(nullptr);
  const pid_t pid = fork();
  // exit() and not _exit(): the cases depend on the exit handlers, which see the status that the
  // body returned.
  if (pid == 0) exit(body());
  int st = 0;
  waitpid(pid, &st, 0);
  // A child ended by SIGTERM (15) gives 143. The bodies return codes below 100, so an exit and a
  // signal stay apart.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A short write counts as a failure too.
bool write_text(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Creates `path`, writes `text` and ends with `status`.
int create_write_end(const std::string& path, const std::string& text, int status) {
  const outfile::Created c = outfile::create(path.c_str());
  // 99 is no status that a case asks for, so a failed setup can't pass for the expected end. The
  // descriptor stays open until the process exits.
  if (c.fd < 0 || !write_text(c.fd, text)) return 99;
  return status;
}

enum class Path { kNew, kExisting, kLink, kDanglingLink };
const char* name(Path p) {
  switch (p) {
    case Path::kNew: return "a new file";
    case Path::kExisting: return "an existing file";
    case Path::kLink: return "a link to a file";
    case Path::kDanglingLink: return "a link to no file";
  }
  return "";
}

// After a failed run a plain path is removed, but a link stays and the file it leads to is left
// empty. For the dangling link that file exists only because create() opened through the link.
TEST(OutputFile, KeptOnlyWhenTheProcessSucceeds) {
  const struct {
    Path path;
    int status;
    bool path_exists;    // a regular file or the link
    std::string target;  // content of the file the path leads to ("-": none)
  } cases[] = {
      {Path::kNew, 0, true, "result"},
      {Path::kNew, 1, false, "-"},
      {Path::kNew, 3, false, "-"},
      {Path::kExisting, 0, true, "result"},
      // The old content is gone with the truncation: the path is removed.
      {Path::kExisting, 1, false, "-"},
      {Path::kLink, 0, true, "result"},
      {Path::kLink, 1, true, ""},
      {Path::kDanglingLink, 0, true, "result"},
      {Path::kDanglingLink, 1, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.path)) + ", status " + std::to_string(c.status));
    const std::string dir = testsupport::make_temp_dir();
    const std::string path = dir + "/out", target = dir + "/target";
    if (c.path == Path::kExisting) write_file(path, "an earlier result\n");
    if (c.path == Path::kLink) write_file(target, "an earlier result\n");
    if (c.path == Path::kLink || c.path == Path::kDanglingLink) fs::create_symlink(target, path);
    EXPECT_EQ(in_child([&] { return create_write_end(path, "result", c.status); }), c.status);
    // symlink_status looks at the link itself. Following it would report a dangling link as
    // missing.
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.path_exists);
    const bool link = c.path == Path::kLink || c.path == Path::kDanglingLink;
    if (c.path_exists) {
      EXPECT_EQ(fs::is_symlink(path), link);
    }
    const std::string lead = link ? target : path;
    // "-" means that no file may be there, while an empty string means that the file exists
    // without content.
    if (c.target == "-")
      EXPECT_FALSE(fs::exists(lead));
    else
      EXPECT_EQ(read_file(lead), c.target);
  }
}

TEST(OutputFile, DevicesAreUsedAndNeverRemoved) {
  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    const int status = in_child([&] {
      const outfile::Created c = outfile::create(device);
      // A device is opened but gets the id -1, so there is no file of the run to discard later.
      if (c.fd < 0 || c.id != -1) return 99;
      // Twice: a device is no file of the run to clash with.
      const outfile::Created again = outfile::create(device);
      // Success is reported as 1 on purpose: a failing status is the one that removes a regular
      // file, and the device must survive just that.
      return again.fd >= 0 ? 1 : 98;
    });
    EXPECT_EQ(status, 1);
    struct stat st;
    ASSERT_EQ(stat(device, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// Each case runs in a fresh child with one input, one output and one temporary file already known.
// The return codes 90 to 94 tell which step went wrong.
TEST(OutputFile, APathNamingAnInputOrAnotherFileIsRefused) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/in", "input\n");
  fs::create_symlink("in", dir + "/in.link");
  fs::create_hard_link(dir + "/in", dir + "/in.hard");
  const struct {
    const char* what;
    std::string path;
    outfile::Clash clash;
  } cases[] = {
      {"the input", dir + "/in", outfile::Clash::kInput},
      {"another spelling of it", dir + "/./in", outfile::Clash::kInput},
      {"a link to it", dir + "/in.link", outfile::Clash::kInput},
      {"another name of it", dir + "/in.hard", outfile::Clash::kInput},
      {"the first output", dir + "/out1", outfile::Clash::kOutput},
      {"a link to the first output", dir + "/out1.link", outfile::Clash::kOutput},
      {"the temporary file", dir + "/tmp", outfile::Clash::kOutput},
      {"a new file", dir + "/out2", outfile::Clash::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = in_child([&] {
      outfile::add_input((dir + "/in").c_str());
      if (outfile::create((dir + "/out1").c_str()).fd < 0) return 90;
      if (outfile::create((dir + "/tmp").c_str(), outfile::Kind::kTemporary).fd < 0) return 91;
      // Made only after out1 exists, so the link leads to a file that create() has already
      // recorded. Its relative target is resolved from the directory of the link.
      fs::create_symlink("out1", dir + "/out1.link");
      if (outfile::clash(c.path.c_str()) != c.clash) return 92;
      // create() has to reach the same verdict by itself, whether or not the caller asked clash()
      // first.
      const outfile::Created created = outfile::create(c.path.c_str());
      if (created.clash != c.clash) return 93;
      // A refusal has no descriptor and also no error number, which tells it apart from a system
      // call that failed.
      if (c.clash != outfile::Clash::kNone && (created.fd != -1 || created.error != 0)) return 94;
      return 0;
    });
    EXPECT_EQ(status, 0);
    // The input must be unchanged, which also shows that the refusal comes before any truncation.
    EXPECT_EQ(read_file(dir + "/in"), "input\n");
    EXPECT_TRUE(fs::is_symlink(dir + "/in.link"));
    // The directory is shared by the cases. create_symlink throws if the name exists, and out2 has
    // to be new again. The file tmp needs no removal here, since the exit of the child takes it
    // away, and out1 may stay because an ordinary output can be created over an existing file.
    fs::remove(dir + "/out1.link");
    fs::remove(dir + "/out2");
  }
}

TEST(OutputFile, AFileThatTookThePathStays) {
  const std::string dir = testsupport::make_temp_dir();
  const int status = in_child([&] {
    const outfile::Created c = outfile::create((dir + "/out").c_str());
    write_text(c.fd, "partial");
    write_file(dir + "/other", "someone else's\n");
    // The rename replaces the directory entry: the path now leads to another file, while c.fd
    // still refers to the one that was created.
    fs::rename(dir + "/other", dir + "/out");
    // Ending with 1 starts the clean-up of a failed run, which must leave the path alone because
    // it no longer names the created file.
    return outfile::names(c.id) ? 98 : 1;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(dir + "/out"), "someone else's\n");
}

// Two hard links share one content, so removing out doesn't touch what other shows. The file has
// to be emptied as well, or "partial" would stay readable under the second name.
TEST(OutputFile, AnotherNameOfTheFileKeepsNoPartialContent) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/out", "earlier\n");
  fs::create_hard_link(dir + "/out", dir + "/other");
  EXPECT_EQ(in_child([&] { return create_write_end(dir + "/out", "partial", 1); }), 1);
  EXPECT_FALSE(fs::exists(dir + "/out"));
  EXPECT_EQ(read_file(dir + "/other"), "");
}

// The signal handler's first routine marks that it ran (async-signal-safe).
std::string hook_marker;
// The path is set before the fork and only read here, so the handler neither allocates nor changes
// the string.
void mark_hook() {
  const int fd = open(hook_marker.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd >= 0) close(fd);
}

TEST(OutputFile, ASignalDiscardsTheFilesAndEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/target", "earlier\n");
    fs::create_symlink("target", dir + "/link");
    hook_marker = dir + "/hook-ran";
    const int status = in_child([&] {
      outfile::on_signal(mark_hook);
      for (const char* name : {"/new", "/link"}) write_text(outfile::create((dir + name).c_str()).fd, "partial");
      write_text(outfile::create((dir + "/tmp").c_str(), outfile::Kind::kTemporary).fd, "partial");
      // If the signal didn't end the process, the body would return 0 and the status check below
      // would fail.
      raise(sig);
      return 0;
    });
    EXPECT_EQ(status, 128 + sig);
    EXPECT_FALSE(fs::exists(dir + "/new"));
    EXPECT_FALSE(fs::exists(dir + "/tmp"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link"));
    // The link is kept, so the file behind it is emptied: neither the earlier text nor "partial"
    // remains.
    EXPECT_EQ(read_file(dir + "/target"), "");
    EXPECT_TRUE(fs::exists(dir + "/hook-ran"));
  }
}

TEST(OutputFile, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string dir = testsupport::make_temp_dir();
  const int status = in_child([&] {
    // Set before the first create(), so that the unit finds the signal already ignored. A handler
    // put in place regardless would end the child at the raise() below, with status 129 and no
    // file kept.
    signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    if (create_write_end(dir + "/out", "result", 0) != 0) return 99;
    raise(SIGHUP);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir + "/out"), "result");
}

TEST(OutputFile, AWritePastTheFileSizeLimitFailsInsteadOfKilling) {
  const std::string dir = testsupport::make_temp_dir();
  const int status = in_child([&] {
    // The default action of SIGXFSZ ends the process. Setting it first means that the later
    // survival must come from create(), not from a setting inherited from the test runner.
    signal(SIGXFSZ, SIG_DFL);
    const outfile::Created c = outfile::create((dir + "/out").c_str());
    // Only the soft limit is lowered, and only in the child, so the other tests can still write
    // larger files.
    rlimit limit{100, RLIM_INFINITY};
    if (c.fd < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
    const std::string text(1000, 'x');
    ssize_t w = write(c.fd, text.data(), text.size());
    // The first write of 1000 bytes stops at the limit and returns 100. The next one has no room
    // at all, and this is where the system sends SIGXFSZ and fails with EFBIG.
    if (w != 100) return 98;
    w = write(c.fd, text.data(), text.size());
    return w < 0 && errno == EFBIG ? 1 : 97;
  });
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(dir + "/out"));
}

TEST(OutputFile, ATemporaryFileIsExclusiveAndNeverKept) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/taken", "someone's\n");
  fs::create_symlink("nowhere", dir + "/link");
  const int status = in_child([&] {
    for (const char* name : {"/taken", "/link"}) {
      const outfile::Created c = outfile::create((dir + name).c_str(), outfile::Kind::kTemporary);
      // An exclusive creation doesn't follow a link in the last part of the path, so even a link
      // that leads nowhere gives EEXIST.
      if (c.fd != -1 || c.error != EEXIST) return 90;
    }
    const outfile::Created c = outfile::create((dir + "/tmp").c_str(), outfile::Kind::kTemporary);
    struct stat st;
    if (c.fd < 0 || fstat(c.fd, &st) != 0 || (st.st_mode & 0777) != 0600) return 91;
    if (!outfile::names(c.id)) return 92;
    // Readable and writable.
    char back[4] = {};
    if (pwrite(c.fd, "abc", 3, 0) != 3 || pread(c.fd, back, 3, 0) != 3) return 93;
    // Status 0 would keep an ordinary output, but the temporary file must still be gone
    // afterwards.
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir + "/taken"), "someone's\n");
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  // Nothing may have been created through the dangling link.
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  EXPECT_FALSE(fs::exists(dir + "/tmp"));
}

TEST(OutputFile, DiscardingOneFileFreesItsPlace) {
  const std::string dir = testsupport::make_temp_dir();
  const int status = in_child([&] {
    // More files in turn than the unit holds at once.
    for (int i = 0; i < 40; i++) {
      // Three names take turns: round 3 uses tmp0 again. As temporary files are created
      // exclusively, this works only if the earlier discard really removed the file.
      const std::string path = dir + "/tmp" + std::to_string(i % 3);
      const outfile::Created c = outfile::create(path.c_str(), outfile::Kind::kTemporary);
      if (c.fd < 0) return 90;
      close(c.fd);
      outfile::discard(c.id);
      // After the discard both the path and the id must be dead.
      if (fs::exists(path) || outfile::names(c.id)) return 91;
    }
    if (create_write_end(dir + "/kept", "result", 0) != 0) return 92;
    // The file is discarded although the process then ends with 0, so the final check expects an
    // empty directory.
    outfile::discard_all();  // as a failure on another thread would
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
