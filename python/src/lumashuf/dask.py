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
same bytes again, and a failed run leaves nothing under the destination's
name. Source and destination must be on a file system every worker sees.

docs/distributed.md has the details, the speed and how to run on a cluster.
"""
import contextlib
import dataclasses
import operator
import os
import tempfile

from . import _lumashuf
from ._lumashuf import find_method
from .bit_generator import BitGenerator

__all__ = ["ShuffleReport", "local_cluster", "parse_block_size", "shuffle_csv"]

_table = _lumashuf.table
_HEAD_READ = 1 << 16  # bytes read at a time for the head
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
    HTTP ones too, listening on the loopback only."""
    import logging
    from distributed import LocalCluster
    # Workers in this process talk in memory, without an address.
    where = {"host": "127.0.0.1"} if processes else {}
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=processes,
                        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                        silence_logs=logging.ERROR, **where)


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

    Raises ValueError for a bad table, unknown or repeated columns, a bad
    k, mixed kinds, a method that cannot be split (RDRAND) or a seed it does
    not take; OSError when a file cannot be read or written. Returns a
    ShuffleReport."""
    return _shuffle_csv(source, destination, columns, seed, method, k, text_columns, blocksize,
                        client, key=0)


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
        if seed < 0:
            # A negative option seed reaches the routines' stream as its
            # 64-bit two's complement, of which 32-bit methods take the low half.
            seed += 1 << 64
            if m.seed_bits <= 32:
                seed &= 0xFFFFFFFF
    bg = BitGenerator(method, seed=seed, key=key)
    return bg.method, bg.seed


@contextlib.contextmanager
def _opened(path, flags=os.O_RDONLY):
    fd = os.open(path, flags | os.O_CLOEXEC)
    try:
        yield fd
    finally:
        os.close(fd)


def _read_head(source, name):
    with _opened(source) as fd:
        data = b""
        while True:
            more = os.read(fd, _HEAD_READ)
            data += more
            head = _table.read_head(data, not more, name)
            if head is not None:
                return head, data[:head.size]


# --- The tasks: module functions of plain arguments, so that a worker runs
# --- them from the installed package, and a retried one does the same.

def _summarize_task(source, begin, end):
    with _opened(source) as fd:
        return _table.summarize_range(fd, begin, end)


def _shuffle_task(source, output, part, plan, method, seed, key, first_word, state, name,
                  classify):
    with _opened(source) as fd, _opened(output, os.O_WRONLY) as out:
        return _table.shuffle_part(fd, part, plan, method, seed, key, first_word, state, out, name,
                                   classify)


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

    def map(self, task, *arguments):
        if not arguments or not arguments[0]:
            return []
        if self.client is not None:
            return self.client.gather(self.client.map(task, *arguments, pure=False))
        import dask
        calls = [dask.delayed(task, pure=False)(*a) for a in zip(*arguments)]
        return list(dask.compute(*calls, scheduler="threads"))


def _temporary_beside(destination, size):
    """A file of `size` bytes beside the destination, with the permissions a
    new file gets, for the parts to be written into."""
    folder, name = os.path.split(os.path.abspath(destination))
    fd, path = tempfile.mkstemp(prefix=f".{name}.", suffix=".partial", dir=folder)
    try:
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(fd, 0o666 & ~umask)
        try:
            # Blocks allocated at once spare the parts' writers the file
            # system's allocation, which they would take turns at.
            os.posix_fallocate(fd, 0, size)
        except OSError:
            os.ftruncate(fd, size)
    finally:
        os.close(fd)
    return path


def _shuffle_csv(source, destination, columns, seed, method, k, text_columns, blocksize, client,
                 key):
    source = os.fspath(source)
    destination = os.fspath(destination)
    name = source
    block = parse_block_size(blocksize)
    if not isinstance(columns, str):
        raise TypeError("columns is one CSV record of names, as a str: \"a,b,c\"")
    if k is not None:
        k = operator.index(k)
        if k < 1:
            raise ValueError(f"k = {k}: RANDPERK chooses at least one value")
    method, seed = _stream_origin(method, seed, key)

    size = os.stat(source).st_size
    head, head_bytes = _read_head(source, name)
    names = head.names
    chosen = _table.choose_columns(names, columns)
    why = _table.k_error(None if k is None else float(k), len(chosen))
    if why:
        raise ValueError(why)
    tasks = _Tasks(client)

    begins = list(range(0, size, block))
    summaries = tasks.map(_summarize_task, [source] * len(begins), begins,
                          [min(b + block, size) for b in begins])
    parts = _table.cut_parts(summaries, block, size, head)
    kf = None if k is None else float(k)

    def check(surveys):
        """The surveys, merged in order, refuse what lumahost's survey refuses."""
        whole = surveys[0]
        for later in surveys[1:]:
            whole.merge(later)
        fault = whole.fault_message(name)
        if fault:
            raise ValueError(fault)
        why = whole.plan(kf).kinds_error(names)
        if why:
            raise ValueError(why)

    output = _temporary_beside(destination, size)
    try:
        with _opened(output, os.O_WRONLY) as out:
            os.pwrite(out, head_bytes, 0)
        rows, redone = _shuffle_parts(tasks, source, output, parts,
                                      _table.unsurveyed_plan(len(names), chosen, kf), method, seed,
                                      key, name, not text_columns, check)
        os.replace(output, destination)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(output)
        raise
    return ShuffleReport(destination, method, seed, rows, len(parts), redone)


def _shuffle_parts(tasks, source, output, parts, plan, method, seed, key, name, classify, check):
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
        done = tasks.map(_shuffle_task, [source] * m, [output] * m, [parts[i] for i in indices],
                         [plan] * m, [method] * m, [seed] * m, [key] * m, first_words, states,
                         [name] * m, [classify if survey else None] * m)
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
