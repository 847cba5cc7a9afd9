"""lumashuf.dask's files: relative paths are the client's, whatever the
workers' folders; a worker refuses a source that is not the file the client
read; a pipe, a device or a directory as the source, and a directory, a
device or the source itself as the destination, are refused before any
task; a link at the destination is followed and the mode of the file there
kept; messages name the files as they were given; a header of one long
cell is read in a few reads."""
import dataclasses
import math
import os
import pathlib
import stat
import sys
import threading

import cloudpickle
import pytest

import lumashuf
import lumashuf.dask

distributed = pytest.importorskip("distributed")

cloudpickle.register_pickle_by_value(sys.modules[__name__])

ARMS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "arms.csv"
COLUMNS = "slot1,slot2,slot3,slot4"


def _shuffle(source, destination, client, **options):
    return lumashuf.dask.shuffle_csv(source, destination, COLUMNS, 7, method="MT32",
                                     blocksize=64, client=client, **options)


@pytest.fixture
def expected(lumahost_shuffle):
    status, out, err = lumahost_shuffle(ARMS, COLUMNS, 7, "MT32")
    assert status == 0, err
    return out


@pytest.fixture
def no_task_runs(monkeypatch):
    """Refusals come before any part runs: a task would fail the test."""
    def refuse(*arguments):
        raise AssertionError("a task ran before the refusal")
    monkeypatch.setattr(lumashuf.dask._Tasks, "map", refuse)


def _the_same_size_but_other_rows(data):
    """The table with its rows in another order: as many bytes, other cells."""
    head, *rows = data.decode().splitlines(keepends=True)
    return (head + "".join(reversed(rows))).encode()


def test_relative_paths_are_the_clients(cluster2, expected, monkeypatch, tmp_path):
    here, there = tmp_path / "client", tmp_path / "workers"
    here.mkdir()
    there.mkdir()
    (here / "t.csv").write_bytes(ARMS.read_bytes())
    (there / "t.csv").write_bytes(_the_same_size_but_other_rows(ARMS.read_bytes()))
    assert (there / "t.csv").stat().st_size == (here / "t.csv").stat().st_size
    before = cluster2.run(os.getcwd)
    cluster2.run(os.chdir, str(there))
    try:
        monkeypatch.chdir(here)
        _shuffle("t.csv", "out.csv", cluster2)
    finally:
        for address, folder in before.items():
            cluster2.run(os.chdir, folder, workers=[address])
    assert (here / "out.csv").read_bytes() == expected
    assert sorted(os.listdir(there)) == ["t.csv"]


def test_a_source_changed_during_the_run_is_refused(cluster2, monkeypatch, tmp_path):
    source = tmp_path / "t.csv"
    source.write_bytes(ARMS.read_bytes())
    mapped = lumashuf.dask._Tasks.map

    def touch_after_the_summaries(tasks, task, *arguments):
        results = mapped(tasks, task, *arguments)
        if task is lumashuf.dask._summarize_task:
            # Rows rewritten in place: the same size, a later modification.
            os.utime(source, ns=(source.stat().st_atime_ns, source.stat().st_mtime_ns + 10**9))
        return results
    monkeypatch.setattr(lumashuf.dask._Tasks, "map", touch_after_the_summaries)
    with pytest.raises(ValueError, match="t.csv is not the file the client read .* every worker "
                                         "must read the same file under the same path"):
        _shuffle(source, tmp_path / "out.csv", cluster2)
    assert os.listdir(tmp_path) == ["t.csv"]


def test_a_worker_checks_the_file_it_opens(tmp_path):
    source = tmp_path / "t.csv"
    source.write_bytes(ARMS.read_bytes())
    found = lumashuf.dask._source_of(source)
    assert lumashuf.dask._summarize_task(found, 0, 64) is not None
    for changed in ({"size": found.size + 1}, {"mtime_ns": found.mtime_ns - 1}):
        other = dataclasses.replace(found, **changed)
        with pytest.raises(ValueError, match="is not the file the client read"):
            lumashuf.dask._summarize_task(other, 0, 64)


def _fifo(path):
    os.mkfifo(path)
    return path


def _device(path):
    """A character device node like /dev/null, where root may make one."""
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        pytest.skip("making a device node needs root")
    return path


def test_a_source_that_is_not_a_regular_file_is_refused(no_task_runs, tmp_path):
    pipe = _fifo(tmp_path / "pipe.csv")

    def write():
        """A writer waiting at the pipe, as a program piping a table would;
        it is let go at the end."""
        try:
            pipe.write_bytes(ARMS.read_bytes())
        except BrokenPipeError:
            pass
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    try:
        with pytest.raises(ValueError, match="pipe.csv is not a regular file .*Use lumahost "
                                             "shuffle for a stream, or copy it to a file first"):
            _shuffle(pipe, tmp_path / "out.csv", None)
        with pytest.raises(ValueError, match="null.csv is not a regular file"):
            _shuffle(_device(tmp_path / "null.csv"), tmp_path / "out.csv", None)
    finally:
        os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))
        writer.join(5)
    folder = tmp_path / "tables"
    folder.mkdir()
    with pytest.raises(IsADirectoryError, match=f"cannot read {folder}: it is a directory"):
        _shuffle(folder, tmp_path / "out.csv", None)
    assert sorted(os.listdir(tmp_path)) == ["null.csv", "pipe.csv", "tables"]


DESTINATIONS = {
    # name: (how it is made from the source's folder, the error, its message)
    "the source through ..": (lambda d: d / "sub" / ".." / "t.csv", ValueError,
                              "is the source .*t.csv: the output would replace the table"),
    "a link to the source": (lambda d: _link(d / "link.csv", d / "t.csv"), ValueError,
                             "link.csv is the source"),
    "a hard link to the source": (lambda d: _hard_link(d / "hard.csv", d / "t.csv"), ValueError,
                                  "hard.csv is the source"),
    "a directory": (lambda d: d / "sub", IsADirectoryError,
                    "cannot write .*sub: it is a directory"),
    "a pipe": (lambda d: _fifo(d / "pipe.csv"), ValueError, "pipe.csv is not a regular file"),
    "a device node": (lambda d: _device(d / "null.csv"), ValueError,
                      "null.csv is not a regular file"),
    "a file in no folder": (lambda d: d / "none" / "out.csv", FileNotFoundError,
                            "cannot write .*none/out.csv: there is no folder"),
}


def _link(link, target):
    link.symlink_to(target)
    return link


def _hard_link(link, target):
    link.hardlink_to(target)
    return link


def _what_is_there(folder):
    return {p.name: (stat.S_IFMT(p.lstat().st_mode), p.read_bytes() if p.is_file() else None)
            for p in folder.iterdir()}


@pytest.mark.parametrize("name", list(DESTINATIONS))
def test_a_destination_that_cannot_be_replaced_is_refused(name, no_task_runs, tmp_path):
    (tmp_path / "t.csv").write_bytes(ARMS.read_bytes())
    (tmp_path / "sub").mkdir()
    make, error, message = DESTINATIONS[name]
    destination = make(tmp_path)
    before = _what_is_there(tmp_path)
    with pytest.raises(error, match=message) as refused:
        _shuffle(tmp_path / "t.csv", destination, None)
    assert ".partial" not in str(refused.value)
    assert _what_is_there(tmp_path) == before


def test_a_link_is_followed_and_the_mode_kept(cluster2, expected, tmp_path):
    target = tmp_path / "kept.csv"
    target.write_text("what was there\n")
    target.chmod(0o600)
    link = _link(tmp_path / "out.csv", target)
    _shuffle(ARMS, link, cluster2)
    assert link.is_symlink() and link.resolve() == target
    assert target.read_bytes() == expected
    assert stat.S_IMODE(target.stat().st_mode) == 0o600
    assert sorted(os.listdir(tmp_path)) == ["kept.csv", "out.csv"]


class _CountingHeadReads:
    """The table binding, counting the head's reads and the bytes they scan."""

    def __init__(self, table):
        self._table, self.reads, self.scanned = table, 0, 0

    def __getattr__(self, name):
        return getattr(self._table, name)

    def read_head(self, data, final, name):
        self.reads += 1
        self.scanned += len(data)
        return self._table.read_head(data, final, name)


def test_a_header_of_one_long_cell_is_read_in_a_few_reads(monkeypatch, tmp_path):
    source = tmp_path / "t.csv"
    source.write_bytes(b'id,"' + b"x" * (4 << 20) + b'",a,b\n1,2,3,4\n2,5,6,7\n')
    counting = _CountingHeadReads(lumashuf.dask._table)
    monkeypatch.setattr(lumashuf.dask, "_table", counting)
    report = lumashuf.dask.shuffle_csv(source, tmp_path / "out.csv", "a,b", 3, method="MT32",
                                       client=None)
    assert report.rows == 2
    size = source.stat().st_size
    assert counting.reads <= 3 + math.log2(size / (64 << 10))
    assert counting.scanned <= 4 * size
