"""lumashuf's table shuffle on Dask, with the bytes of one process.

shuffle_csv permutes chosen columns of a CSV table within each row, as
`lumahost shuffle` does, with the table cut into parts that Dask's workers
read, survey and shuffle apart::

    from distributed import Client
    import lumashuf.dask
    with Client("tcp://scheduler:8786"):
        lumashuf.dask.shuffle_csv("arms.csv", "arms-shuffled.csv",
                                  "slot1,slot2,slot3,slot4", seed=20261223, method="MT32")

The file written is byte for byte the one `lumahost --seed S --set
OSENV.ZOV_RNG_METHOD=M shuffle ...` writes, whatever the block size, the
number of parts and of workers. How: the table is cut into blocks at byte
offsets; each block's summary of quotes and line breaks, put together in
order, gives each part its first record, row and line (a record may hold
quoted line breaks); each row draws a known number of uniforms, so each
part's stream starts where the single stream would be at its first row,
moved there by the library's advance; each part is shuffled and surveyed in
one pass, and the surveys, merged in order, refuse what lumahost's survey of
the whole refuses before the output is kept. A uniform that took an extra
word (about once in 2^32 draws) shows in the words the parts report, and
the parts after it are shuffled again from the right word. Every task is
a pure function of its part and its stream's start, and writes the part's
rows where the part lies in a temporary file beside the destination, which
is renamed at the end: a task that is retried (its worker lost) writes the
same bytes again, and a failed or interrupted run leaves nothing under the
destination's name. Source and destination must be on a file system every
worker sees, under the same paths: the client resolves them before any
task, and a task refuses a source that is not the file the client read.

docs/distributed.md has the details, the speed and how to run on a cluster.
"""
import concurrent.futures
import contextlib
import dataclasses
import errno
import operator
import os
import signal
import socket
import stat
import tempfile
import threading
import typing

from . import _lumashuf
from ._lumashuf import find_method
from .bit_generator import BitGenerator

__all__ = ["ClusterError", "ShuffleReport", "Stopped", "local_cluster", "parse_block_size",
           "shuffle_csv", "stopping_on_sigterm"]

_table = _lumashuf.table
_HEAD_READ = 1 << 16  # bytes of the head's first read
_SMALLEST_OPTION_SEED = -(1 << 31)  # the host's option seeds are 32-bit integers


@dataclasses.dataclass(frozen=True)
class ShuffleReport:
    """What shuffle_csv did: the stream (the seed in use, which repeats the
    run), the rows permuted, the parts, and how many parts were shuffled
    again because a uniform before them took an extra word."""
    destination: str
    method: str
    seed: int
    rows: int
    parts: int
    parts_redone: int


def parse_block_size(blocksize):
    """A block size as a byte count: an int, or a text such as "64 MiB",
    "64MiB", "1e6" or "4096" (dask's units)."""
    if isinstance(blocksize, str):
        from dask.utils import parse_bytes
        try:
            size = parse_bytes(blocksize.strip())
        except (ValueError, TypeError):
            raise ValueError(f"the block size {blocksize!r} is not a byte count "
                             "(4096, 64MiB, 1 GB)") from None
    else:
        size = operator.index(blocksize)
    if size < 1:
        raise ValueError(f"the block size {blocksize!r} is not a positive byte count")
    return size


def local_cluster(workers, processes=True):
    """A dask.distributed LocalCluster of `workers` workers of one thread
    each (processes, or threads of this process), every server of it, the
    HTTP ones too, listening on the loopback only. Worker processes run in
    sessions of their own, so that Ctrl-C at a terminal, or a signal to the
    process group, reaches this process alone, which stops them as it
    closes the cluster (a worker whose client process dies stops too)."""
    import logging
    from distributed import LocalCluster
    # Workers in this process talk in memory, without an address.
    where = {"host": "127.0.0.1", "plugins": (_OwnSession(),)} if processes else {}
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=processes,
                        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                        silence_logs=logging.ERROR, **where)


class _OwnSession:
    """A worker plugin that puts the worker's process in a session of its
    own as it starts."""
    name = "lumashuf-own-session"

    def setup(self, worker):
        if os.getsid(0) != os.getpid():
            os.setsid()


def shuffle_csv(source, destination, columns, seed, method=None, k=None,
                text_columns=False, blocksize="64 MiB", client=None):
    """Writes to `destination` the table `source` with the columns named by
    `columns` (one CSV record of names, as lumahost's --columns: "a,b" or
    '"a, b",c') permuted within each row by RANDPERM, or with k given by
    RANDPERK of k, exactly as `lumahost --seed seed --set
    OSENV.ZOV_RNG_METHOD=method shuffle` writes it.

    method: by any name lumashuf.methods() lists; None for the method a
    stream made without a name takes: the setting OSENV.ZOV_RNG_METHOD (the
    environment's ZOV_RNG_METHOD unless set otherwise), else the library's
    default (lumashuf.default_method()).
    seed: the stream's seed (what SYSRANDOM publishes), from 1 to the
    method's largest, or a negative option seed down to -2^31 as lumahost
    takes it; 0 asks for an automatic one, which the report gives.
    text_columns: every chosen column passes as texts (else a column passes
    as numbers when all its cells are numbers, and numbers and texts cannot
    change places). blocksize: the bytes of a block, an int or a text such as
    "64 MiB". client: a distributed.Client; None takes the current one, or
    runs the tasks on this process's threads when there is none.

    source: a regular file (a pipe or a device is refused: lumahost shuffle
    reads streams), resolved to an absolute path before any task; each task
    checks that the file it opens has the size and modification time the
    client found. destination: a regular file, or none yet; a symbolic link
    is followed and the file it points to replaced, with its permissions;
    a directory, a device or the source itself is refused before any work.

    Raises ValueError for a bad table, unknown or repeated columns, a bad
    k, mixed kinds, a method that cannot be split (RDRAND), a seed it does
    not take, a source or destination that cannot be used, or a source
    that is not the same file on a worker; OSError when a file cannot be
    read or written; ClusterError when the cluster fails the run (the
    scheduler lost, a worker without the package, a task that failed, its
    part named). SIGINT (KeyboardInterrupt) and, on the main thread where
    it has its default action, SIGTERM (Stopped, a SystemExit) end the run.
    However it ends, nothing is left beside the destination, and the
    destination is the new table or as it was. Returns a ShuffleReport."""
    with stopping_on_sigterm():
        return _shuffle_csv(source, destination, columns, seed, method, k, text_columns,
                            blocksize, client, key=0)


def _stream_origin(method, seed, key):
    """The canonical method and the seed in use, refusing a method whose
    parts could never agree with one run."""
    if method is None:
        # Resolved here, in the client, from the client's settings: the
        # workers are given the method by its name.
        method = BitGenerator("").method
    if not isinstance(method, str):
        raise TypeError(f"the method is a name, not {type(method).__name__}")
    seed = operator.index(seed)
    if seed < _SMALLEST_OPTION_SEED:
        raise ValueError(f"the seed {seed} is below {_SMALLEST_OPTION_SEED}: seeds are 1 to the "
                         "method's largest, 0 for an automatic one")
    m = find_method(method.strip(" "))
    if m is not None:  # else the generator below refuses the name
        if not m.deterministic:
            raise ValueError(
                f"{m.name} draws from the processor and repeats no sequence: parts shuffled "
                "apart cannot agree with one run. Choose a method that repeats its sequence "
                "(MT32, FRY4X64, ...).")
    # A negative option seed is taken as the routines' stream takes it.
    bg = BitGenerator(method, seed=seed, key=key)
    return bg.method, bg.seed


# --- The files: resolved and checked on the client before any task, each
# --- task told what the client found, so that a worker that opens another
# --- file under the same path refuses it.

@dataclasses.dataclass(frozen=True)
class _Source:
    """The table as the client found it: its absolute path, the name it was
    given by (for messages), and its size and modification time, which a
    worker checks the file it opens against."""
    path: str
    name: str
    size: int
    mtime_ns: int


@dataclasses.dataclass(frozen=True)
class _Output:
    """Where the parts are written: the temporary beside the destination, of
    the table's size, and the destination's name as it was given."""
    path: str
    name: str
    size: int


@dataclasses.dataclass(frozen=True)
class _Destination:
    """The file the output replaces: the destination, or the file a link at
    it points to (the link stays a link); its name as given; and the
    permission bits of the file there, which the output keeps (None: a new
    file's)."""
    path: str
    name: str
    mode: typing.Optional[int]


def _renamed(error, name, verb):
    """An OSError of os calls on a file, saying the file as it was given."""
    return type(error)(error.errno, f"cannot {verb} {name}: {error.strerror}")


def _source_of(source):
    name = os.fspath(source)
    path = os.path.abspath(name)
    try:
        found = os.stat(path)
    except OSError as e:
        raise _renamed(e, name, "open") from None
    if stat.S_ISDIR(found.st_mode):
        raise IsADirectoryError(errno.EISDIR,
                                f"cannot read {name}: it is a directory, not a table")
    if not stat.S_ISREG(found.st_mode):
        raise ValueError(f"{name} is not a regular file (a pipe, a device or a socket): its parts "
                         "are read by offset, which a stream cannot give. Use lumahost shuffle "
                         "for a stream, or copy it to a file first.")
    return _Source(path, name, found.st_size, found.st_mtime_ns)


def _destination_of(destination, source):
    name = os.fspath(destination)
    path = os.path.realpath(name)
    try:
        found = os.stat(path)
    except FileNotFoundError:
        found = None
    except OSError as e:
        raise _renamed(e, name, "write") from None
    if found is None:
        folder = os.path.dirname(path)
        if not os.path.isdir(folder):
            raise FileNotFoundError(errno.ENOENT,
                                    f"cannot write {name}: there is no folder {folder}")
        return _Destination(path, name, None)
    if stat.S_ISDIR(found.st_mode):
        raise IsADirectoryError(errno.EISDIR,
                                f"cannot write {name}: it is a directory (name the file to write)")
    if not stat.S_ISREG(found.st_mode):
        raise ValueError(f"{name} is not a regular file (a device, a pipe or a socket): the "
                         "output is written beside the file it replaces and renamed over it, "
                         "which would replace this one. Name a regular file, or write one and "
                         "copy it there.")
    if os.path.samestat(found, os.stat(source.path)):
        raise ValueError(f"{name} is the source {source.name}: the output would replace the table "
                         "it is read from. Write to another file.")
    return _Destination(path, name, stat.S_IMODE(found.st_mode))


def _changed(what, found, source):
    return ValueError(
        f"{source.name} is not the file the client read ({what} on {socket.gethostname()}: "
        f"{found.st_size} bytes modified {found.st_mtime_ns} ns, where the client found "
        f"{source.size} bytes modified {source.mtime_ns} ns at {source.path}): it changed "
        "during the run, or this worker sees another file under that path; every worker must "
        "read the same file under the same path.")


@contextlib.contextmanager
def _opened_source(source, what="read"):
    try:
        fd = os.open(source.path, os.O_RDONLY | os.O_CLOEXEC)
    except OSError as e:
        raise type(e)(e.errno, f"cannot open {source.name} ({source.path} on "
                               f"{socket.gethostname()}): {e.strerror}") from None
    try:
        found = os.fstat(fd)
        if (found.st_size, found.st_mtime_ns) != (source.size, source.mtime_ns):
            raise _changed(what, found, source)
        yield fd
    finally:
        os.close(fd)


@contextlib.contextmanager
def _opened_output(output):
    try:
        fd = os.open(output.path, os.O_WRONLY | os.O_CLOEXEC)
    except OSError as e:
        raise type(e)(e.errno, f"cannot write {output.name} on {socket.gethostname()}: its "
                               f"temporary {output.path} cannot be opened ({e.strerror}); the "
                               "destination's folder must be on a file system every worker "
                               "sees") from None
    try:
        yield fd
    finally:
        os.close(fd)


@contextlib.contextmanager
def _files_named(source, output=None):
    """The table code's read and write errors say "the table" and "the
    output": here they say the files as the user named them."""
    try:
        yield
    except OSError as e:
        if e.errno is not None:
            raise
        text = str(e)
        if text.startswith("the table"):
            text = source.name + text[len("the table"):]
        text = text.replace("cannot read the table", f"cannot read {source.name}", 1)
        if output is not None:
            text = text.replace("cannot write the output", f"cannot write {output.name}", 1)
        raise OSError(text) from None


def _read_head(fd, name):
    """The head at the table's start, and its bytes. Each read asks for as
    many bytes as are held already (64 KiB at first), so that a header of n
    bytes takes about log2(n / 64 KiB) reads, and its scans about 2n bytes
    in all."""
    chunks, held = [], 0
    while True:
        more = os.pread(fd, max(_HEAD_READ, held), held)
        chunks.append(more)
        held += len(more)
        data = b"".join(chunks)
        chunks = [data]
        head = _table.read_head(data, not more, name)
        if head is not None:
            return head, data[:head.size]


# --- The tasks: module functions of plain arguments, so that a worker runs
# --- them from the installed package, and a retried one does the same.

def _summarize_task(source, begin, end):
    with _files_named(source), _opened_source(source) as fd:
        return _table.summarize_range(fd, begin, end)


def _shuffle_task(source, output, part, plan, method, seed, key, first_word, state, classify):
    with _files_named(source, output), _opened_source(source) as fd, \
            _opened_output(output) as out:
        return _table.shuffle_part(fd, part, plan, method, seed, key, first_word, state, out,
                                   source.name, classify)


class ClusterError(RuntimeError):
    """The cluster could not run the shuffle: its scheduler was lost, a
    worker lacks the package or has another version of it, or a task failed
    for a reason of its own (the message names its part)."""


class _Tasks:
    """Runs a task over argument lists: on the Dask client's workers, or
    without one on this process's threads (the passes release the GIL)."""

    def __init__(self, client):
        if client is None:
            try:
                from distributed import get_client
                client = get_client()
            except (ImportError, ValueError):
                client = None
        self.client = client

    def check_workers(self):
        """Refuses, before any task, workers without this package's version:
        their tasks could not run, or could run other code."""
        if self.client is None:
            return
        from . import __version__
        try:
            versions = self.client.get_versions(packages=["lumashuf"])
        except Exception as e:
            raise self._lost() or e
        for address, worker in sorted(versions["workers"].items()):
            found = worker.get("packages", {}).get("lumashuf")
            if found is None:
                raise ClusterError(f"the worker {address} has no lumashuf package: install it "
                                   "in the environment every worker runs in")
            if found != __version__:
                raise ClusterError(f"the worker {address} has lumashuf {found}, this client "
                                   f"{__version__}: install the same version everywhere")

    def _lost(self):
        if self.client.status == "running":
            return None
        return ClusterError(f"lost the scheduler {self.client.scheduler.address}: the run's "
                            "tasks were cancelled")

    def map(self, task, labels, *arguments):
        """The task's results for each list of arguments; labels[i] names
        call i (its part of the table) in a failure's message."""
        if not labels:
            return []
        if self.client is None:
            import dask
            calls = [dask.delayed(task, pure=False)(*a) for a in zip(*arguments)]
            return list(dask.compute(*calls, scheduler="threads"))
        futures = self.client.map(task, *arguments, pure=False)
        try:
            return self.client.gather(futures)
        except Exception as e:
            why = self._failure(e, futures, labels)
            if why is None:
                raise
            raise why from e

    def _failure(self, error, futures, labels):
        """A ClusterError that says what failed, or None for the library's
        own refusals (ValueError, TypeError, OSError), which say it."""
        lost = self._lost()
        if lost is not None:
            return lost
        if isinstance(error, ImportError):
            return ClusterError(f"a worker cannot load the package's tasks ({error}): install "
                                "lumashuf in the environment every worker runs in")
        if isinstance(error, concurrent.futures.CancelledError):
            return ClusterError("the run's tasks were cancelled (by another client, or the "
                                "scheduler)")
        if isinstance(error, (ValueError, TypeError, OSError)):
            return None
        failed = next((label for label, f in zip(labels, futures) if f.status == "error"), None)
        return ClusterError(f"{failed or 'a task'} failed: {type(error).__name__}: {error}")


@contextlib.contextmanager
def _signals_held():
    """SIGINT and SIGTERM held back while a file is made and recorded, so
    that the exception they raise finds it recorded and removes it."""
    held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


class Stopped(SystemExit):
    """A run ended by SIGTERM, as SIGINT ends one with KeyboardInterrupt:
    what the run made is removed on the way out. Its code is 128 + the
    signal's number, the exit status of a process the signal ends."""


@contextlib.contextmanager
def stopping_on_sigterm():
    """SIGTERM raises Stopped for as long as this lasts, where it would end
    the process at once and leave the run's temporary behind: only on the
    main thread (the one Python's handlers run on) and only where SIGTERM
    has its default action, so that a program's own handler stays."""
    if (threading.current_thread() is not threading.main_thread()
            or signal.getsignal(signal.SIGTERM) != signal.SIG_DFL):
        yield
        return

    def stop(signum, frame):
        raise Stopped(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)


def _temporary_beside(destination, size):
    """A file of `size` bytes beside the file the output replaces, with its
    permissions (a new file's where there is none), for the parts to be
    written into."""
    folder, name = os.path.split(destination.path)
    try:
        fd, path = tempfile.mkstemp(prefix=f".{name}.", suffix=".partial", dir=folder)
    except OSError as e:
        raise _renamed(e, destination.name, "write") from None
    try:
        mode = destination.mode
        if mode is None:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.fchmod(fd, mode)
        try:
            # Blocks allocated at once spare the parts' writers the file
            # system's allocation, which they would take turns at.
            os.posix_fallocate(fd, 0, size)
        except OSError:
            os.ftruncate(fd, size)
    except OSError as e:
        os.unlink(path)
        raise _renamed(e, destination.name, "write") from None
    finally:
        os.close(fd)
    return path


def _shuffle_csv(source, destination, columns, seed, method, k, text_columns, blocksize, client,
                 key):
    block = parse_block_size(blocksize)
    if not isinstance(columns, str):
        raise TypeError("columns is one CSV record of names, as a str: \"a,b,c\"")
    if k is not None:
        k = operator.index(k)
        if k < 1:
            raise ValueError(f"k = {k}: RANDPERK chooses at least one value")
    method, seed = _stream_origin(method, seed, key)
    source = _source_of(source)
    destination = _destination_of(destination, source)
    with _opened_source(source) as fd:
        head, head_bytes = _read_head(fd, source.name)
    names = head.names
    chosen = _table.choose_columns(names, columns)
    kf = None if k is None else float(k)
    why = _table.k_error(kf, len(chosen))
    if why:
        raise ValueError(why)
    tasks = _Tasks(client)
    tasks.check_workers()

    begins = list(range(0, source.size, block))
    ends = [min(b + block, source.size) for b in begins]
    summaries = tasks.map(_summarize_task,
                          [f"the block of bytes {b} to {e} of {source.name}"
                           for b, e in zip(begins, ends)],
                          [source] * len(begins), begins, ends)
    parts = _table.cut_parts(summaries, block, source.size, head)

    def check(surveys):
        """The surveys, merged in order, refuse what lumahost's survey refuses."""
        whole = surveys[0]
        for later in surveys[1:]:
            whole.merge(later)
        fault = whole.fault_message(source.name)
        if fault:
            raise ValueError(fault)
        why = whole.plan(kf).kinds_error(names)
        if why:
            raise ValueError(why)

    output = None
    try:
        with _signals_held():
            output = _Output(_temporary_beside(destination, source.size), destination.name,
                             source.size)
        with _opened_output(output) as out:
            try:
                os.pwrite(out, head_bytes, 0)
            except OSError as e:
                raise _renamed(e, destination.name, "write") from None
        rows, redone = _shuffle_parts(tasks, source, output, parts,
                                      _table.unsurveyed_plan(len(names), chosen, kf), method, seed,
                                      key, not text_columns, check)
        try:
            os.replace(output.path, destination.path)
        except OSError as e:
            raise _renamed(e, destination.name, "write") from None
    except BaseException:
        if output is not None:
            with contextlib.suppress(OSError):
                os.unlink(output.path)
        raise
    return ShuffleReport(destination.name, method, seed, rows, len(parts), redone)


def _shuffle_parts(tasks, source, output, parts, plan, method, seed, key, classify, check):
    """Shuffles every part from the word its rows' uniforms start at,
    surveying it in the same pass, and has `check` refuse what the surveys
    found; then shuffles again any part with rows whose predecessors took
    more words than their uniforms, from where their words say it starts,
    until every part's start is the sum of its predecessors' words. Returns
    the rows and the parts shuffled again."""
    if not parts:
        return 0, 0
    by_steps = find_method(method).advance_steps

    def run(indices, first_words, survey):
        states = _table.states_at(method, seed, key, first_words) if by_steps else [None] * len(indices)
        m = len(indices)
        chosen = [parts[i] for i in indices]
        labels = [f"the part of bytes {p.begin} to {p.end} (rows from {p.row}) of {source.name}"
                  for p in chosen]
        done = tasks.map(_shuffle_task, labels, [source] * m, [output] * m, chosen, [plan] * m,
                         [method] * m, [seed] * m, [key] * m, first_words, states,
                         [classify if survey else None] * m)
        for i, word, (part_rows, part_words, _) in zip(indices, first_words, done):
            started[i], rows[i], words[i] = word, part_rows, part_words
        return [surveyed for _, _, surveyed in done]

    n = len(parts)
    started, rows, words = [0] * n, [0] * n, [0] * n
    check(run(range(n), [_table.uniforms_before(p, plan) for p in parts], survey=True))
    redone = 0
    while True:
        # Each part's start from its predecessors' words: exact up to the
        # first part that started wrong, a prediction after it, so that one
        # round usually puts every later part right.
        again, first_words, word = [], [], 0
        for i in range(n):
            if rows[i] and started[i] != word:
                again.append(i)
                first_words.append(word)
            word += words[i]
        if not again:
            return sum(rows), redone
        redone += len(again)
        run(again, first_words, survey=False)
