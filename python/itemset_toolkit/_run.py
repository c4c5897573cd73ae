"""Running a program in a private temporary folder."""

import contextlib
import shutil
import subprocess
import tempfile


class ToolkitError(RuntimeError):
    """A program of the toolkit failed: its error line and exit status."""

    def __init__(self, program, status, message, stderr=""):
        super().__init__(f"{program} failed with status {status}: {message}")
        self.program = program
        self.status = status
        self.message = message
        self.stderr = stderr


@contextlib.contextmanager
def work_folder():
    """A folder only this user can enter (mkdtemp), removed on every way out."""
    path = tempfile.mkdtemp(prefix="itemset_toolkit_")
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def _error_line(program, stdout, stderr):
    # The programs write one line beginning "Error"; permsig's own comes
    # after its miner's, so the last one is the run's.
    lines = [line for line in stderr.splitlines() if line.strip()]
    errors = [line for line in lines if line.startswith("Error")]
    if errors:
        return errors[-1]
    if lines:
        return lines[-1]
    out = [line for line in stdout.splitlines() if line.strip()]
    return out[-1] if out else f"{program} ended without a message"


def run(argv, cwd, stdout=None):
    """Run ARGV in CWD; its standard output as text, or None when STDOUT (a
    file) takes it. A failure raises ToolkitError. On any exception here, a
    KeyboardInterrupt included, the program is asked to stop (SIGTERM, so
    that it removes its files and stops its miner), then killed."""
    # Standard output goes to a file, read at the end: a pipe would wake
    # this process at every line a program flushes (permsig: thousands).
    with contextlib.ExitStack() as files:
        capture = files.enter_context(tempfile.TemporaryFile(dir=cwd)) if stdout is None else None
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=capture if stdout is None else stdout,
                                stderr=subprocess.PIPE)
        try:
            # Woken every 0.2 s, so that an interrupt is seen while the
            # program runs, not after it (a retry loses no output).
            while True:
                try:
                    _, err = proc.communicate(timeout=0.2)
                    break
                except subprocess.TimeoutExpired:
                    pass
        except BaseException:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except BaseException:
                proc.kill()
                proc.wait()
            raise
        out = None
        if capture is not None:
            capture.seek(0)
            out = capture.read().decode("utf-8", "replace")
    err = err.decode("utf-8", "replace")
    if proc.returncode != 0:
        name = argv[0].rsplit("/", 1)[-1]
        raise ToolkitError(name, proc.returncode, _error_line(name, out or "", err), err)
    return out
