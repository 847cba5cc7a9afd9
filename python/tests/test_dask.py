"""lumashuf.dask and python -m lumashuf shuffle on local dask.distributed
clusters (worker processes on the loopback, started here and stopped at
the end): the file written is byte for byte lumahost shuffle's for 1, 3 and
7 parts on 1 and 2 workers, for tables with quoted separators and line
breaks, CRLF and LF, UTF-8, empty cells and a header, and the example
table; a worker killed in the middle of a run changes nothing; a part after
a uniform that took an extra word is shuffled again; bad tables are refused
as lumahost refuses them and leave no file. And BitGenerator.spawn's
children, and the permutation-test example's p-value on 1, 2 and 4 workers
for any number of tasks."""
import importlib.util
import math
import os
import pathlib
import random
import signal
import subprocess
import sys

import cloudpickle
import numpy as np
import pytest

import lumashuf
import lumashuf.dask

distributed = pytest.importorskip("distributed")

# The functions this module sends to the workers travel by value: the
# workers cannot import a test module.
cloudpickle.register_pickle_by_value(sys.modules[__name__])

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
ARMS = REPOSITORY / "examples" / "arms.csv"


def _cluster(workers, processes=True):
    return lumashuf.dask.local_cluster(workers, processes=processes)


# --- Tables

CELLS = ["", "x", '"q,uo"', '"two\nlines"', '"cr\r\nlf"', "été", "日本", '""""', "Ünïcödé",
         '"a ""b"", c"', "plain text"]


def generated(rows, seed, crlf=False, mark=False, header='id,"name, full",a,b,c,d'):
    rng = random.Random(seed)
    ending = "\r\n" if crlf else "\n"
    lines = [header]
    for r in range(1, rows + 1):
        lines.append(",".join([str(r)] + [rng.choice(CELLS) for _ in range(5)]))
    return (("\ufeff" if mark else "") + ending.join(lines) + ending).encode()


def numbers(rows, seed):
    rng = random.Random(seed)
    lines = ["id,w,x,y,z,note"]
    for r in range(1, rows + 1):
        lines.append(",".join([str(r)] + [f"{rng.uniform(-9, 9):.3f}" for _ in range(4)] + [""]))
    return ("\n".join(lines)).encode()  # no line ending at the end


TABLES = {
    # name: (bytes, columns, k, text_columns, method, seed)
    "quoted_lf": (generated(40, 1), '"name, full",a,b,c', None, True, "MTHYBRID", 12345),
    "crlf_utf8_mark": (generated(40, 2, crlf=True, mark=True), "a,b,c,d", None, True, "MT32", 7),
    "numbers_randperk": (numbers(40, 3), "w,x,y,z", 2, False, "FRY4X64", 20261223),
    "arms": (ARMS.read_bytes(), "slot1,slot2,slot3,slot4", None, False, "XOR128", 5),
}


@pytest.fixture
def table(tmp_path, request):
    data, *options = TABLES[request.param]
    path = tmp_path / f"{request.param}.csv"
    path.write_bytes(data)
    return (path, *options)


def block_for(path, parts):
    """A block size that cuts the file into `parts` blocks."""
    return math.ceil(path.stat().st_size / parts)


# --- Byte for byte lumahost's

@pytest.mark.parametrize("table", list(TABLES), indirect=True)
@pytest.mark.parametrize("parts", [1, 3, 7])
@pytest.mark.parametrize("workers", [1, 2])
def test_shuffle_is_lumahosts(table, parts, workers, clients, lumahost_shuffle, tmp_path):
    path, columns, k, text_columns, method, seed = table
    status, expected, err = lumahost_shuffle(path, columns, seed, method, k, text_columns)
    assert status == 0, err
    out = tmp_path / "out.csv"
    report = lumashuf.dask.shuffle_csv(path, out, columns, seed, method=method, k=k,
                                       text_columns=text_columns,
                                       blocksize=block_for(path, parts), client=clients[workers])
    assert out.read_bytes() == expected
    assert report.parts == parts and report.parts_redone == 0
    assert report.seed == seed and report.method == method
    assert sorted(os.listdir(tmp_path)) == sorted([path.name, out.name])  # nothing left beside


@pytest.mark.parametrize("method,seed", [("MT64", 3), ("PCG64I", 11), ("MH3", 2), ("XORGENS", 9),
                                         ("FRY2X32", 4), ("MTHYBRID", 8192)])
def test_every_kind_of_start(method, seed, cluster2, lumahost_shuffle, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(generated(60, seed))
    _, expected, _ = lumahost_shuffle(path, "a,b,c,d", seed, method, text_columns=True)
    out = tmp_path / "out.csv"
    lumashuf.dask.shuffle_csv(path, out, "a,b,c,d", seed, method=method, text_columns=True,
                              blocksize=97, client=cluster2)
    assert out.read_bytes() == expected


def test_without_a_client_the_threads_of_this_process(lumahost_shuffle, tmp_path):
    out = tmp_path / "out.csv"
    _, expected, _ = lumahost_shuffle(ARMS, "slot1,slot2,slot3,slot4", 7, "MT32")
    lumashuf.dask.shuffle_csv(ARMS, out, "slot1,slot2,slot3,slot4", 7, method="MT32", blocksize=40)
    assert out.read_bytes() == expected


def test_the_command(cluster2, lumahost_shuffle, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(generated(30, 4, crlf=True))
    _, expected, _ = lumahost_shuffle(path, "a,b,c", 99, "MT32", k=2, text_columns=True)
    command = [sys.executable, "-m", "lumashuf", "shuffle", str(path), "--columns", "a,b,c",
               "--k", "2", "--text-columns", "--seed", "99", "--method", "MT32",
               "--blocksize", "300"]
    for where in (["--workers", "2"], ["--scheduler", cluster2.scheduler.address]):
        out = tmp_path / f"out{where[0]}.csv"
        done = subprocess.run(command + ["--output", str(out)] + where, capture_output=True,
                              text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        assert out.read_bytes() == expected


# --- Faults

class _Dying:
    """The table binding as a worker's tasks reach it, but the first part
    shuffled by any worker that takes the marker file is overwritten with
    zeros, and its worker killed, before the part is done."""

    def __init__(self, table, marker):
        self._table, self._marker = table, marker

    def __getattr__(self, name):
        return getattr(self._table, name)

    def shuffle_part(self, fd, part, plan, method, seed, key, first_word, state, out, *rest):
        try:
            os.unlink(self._marker)
        except FileNotFoundError:
            return self._table.shuffle_part(fd, part, plan, method, seed, key, first_word, state,
                                            out, *rest)
        os.pwrite(out, b"\0" * (part.end - part.begin), part.begin)
        os.kill(os.getpid(), signal.SIGKILL)


def _kill_the_first_part(marker):
    import lumashuf.dask as tasks
    tasks._table = _Dying(tasks._table, marker)


def _restore():
    import lumashuf.dask as tasks
    if isinstance(tasks._table, _Dying):
        tasks._table = tasks._table._table


def test_a_worker_killed_mid_run_changes_nothing(cluster2, lumahost_shuffle, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(generated(200, 5))
    _, expected, _ = lumahost_shuffle(path, "a,b,c,d", 31, "MT32", text_columns=True)
    marker = tmp_path / "kill-once"
    marker.touch()
    before = set(cluster2.scheduler_info()["workers"])
    cluster2.run(_kill_the_first_part, str(marker))
    out = tmp_path / "out.csv"
    try:
        lumashuf.dask.shuffle_csv(path, out, "a,b,c,d", 31, method="MT32", text_columns=True,
                                  blocksize=block_for(path, 12), client=cluster2)
    finally:
        cluster2.run(_restore)
    assert not marker.exists()  # a worker died
    assert out.read_bytes() == expected
    cluster2.wait_for_workers(2, timeout=60)
    assert set(cluster2.scheduler_info()["workers"]) != before


# SUBKEY32 from 10 x 2^21 with key 1 (a step of 2^21) draws 0 as its tenth
# word, which the uniform rejects: the tenth uniform takes two words, and
# every part after its row starts a word late unless shuffled again.
def test_parts_after_an_extra_word_are_shuffled_again(cluster2, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(generated(60, 6))
    whole, split = tmp_path / "whole.csv", tmp_path / "split.csv"
    one = lumashuf.dask._shuffle_csv(path, whole, "a,b,c,d", 10 << 21, "SUBKEY32", None, True,
                                     1 << 30, cluster2, key=1)
    assert one.parts == 1
    parts = lumashuf.dask._shuffle_csv(path, split, "a,b,c,d", 10 << 21, "SUBKEY32", None, True,
                                       block_for(path, 7), cluster2, key=1)
    assert parts.parts == 7 and parts.parts_redone == 6
    assert split.read_bytes() == whole.read_bytes()


REFUSED = {
    # name: (bytes, columns, extra options)
    "malformed_late": (generated(50, 7) + b'51,x,"open,y,z,w,v\n52,a,b,c,d,e\n', "a,b,c,d", {}),
    "wrong_width": (generated(50, 8) + b"51,x,y\n", "a,b,c,d", {}),
    "blank_line_before_a_row": (generated(50, 9) + b"\n51,a,b,c,d,e\n", "a,b,c,d", {}),
    "mixed_kinds": (b"id,a,b\n1,2,x\n2,3,y\n", "a,b", {}),
    "k_too_large": (b"id,a,b\n1,2,3\n", "a,b", {"k": 3}),
    "a_name_with_a_space": (generated(5, 10), "a, b", {}),  # lumahost says which was meant
}


@pytest.mark.parametrize("name", list(REFUSED))
def test_refusals_are_lumahosts_and_leave_nothing(name, cluster2, lumahost_shuffle, tmp_path):
    data, columns, options = REFUSED[name]
    path = tmp_path / "t.csv"
    path.write_bytes(data)
    status, _, err = lumahost_shuffle(path, columns, 1, "MT32", text_columns=name != "mixed_kinds",
                                      **options)
    assert status != 0
    out = tmp_path / "out.csv"
    with pytest.raises(ValueError) as refused:
        lumashuf.dask.shuffle_csv(path, out, columns, 1, method="MT32",
                                  text_columns=name != "mixed_kinds", blocksize=block_for(path, 7),
                                  client=cluster2, **options)
    assert f"lumahost: {refused.value}\n" in err
    assert os.listdir(tmp_path) == [path.name]


def test_what_cannot_be_split_or_named(cluster2, tmp_path):
    out = tmp_path / "out.csv"
    with pytest.raises(ValueError, match="RDRAND draws from the processor"):
        lumashuf.dask.shuffle_csv(ARMS, out, "slot1", 1, method="TRNG", client=cluster2)
    with pytest.raises(lumashuf.Error, match="is not a method name"):
        lumashuf.dask.shuffle_csv(ARMS, out, "slot1", 1, method="NOSUCH", client=cluster2)
    with pytest.raises(ValueError, match='unknown column: "slotx"'):
        lumashuf.dask.shuffle_csv(ARMS, out, "slot1,slotx", 1, client=cluster2)
    with pytest.raises(ValueError, match="above"):
        lumashuf.dask.shuffle_csv(ARMS, out, "slot1", 1 << 40, method="MT32", client=cluster2)
    with pytest.raises(ValueError, match="not a byte count"):
        lumashuf.dask.shuffle_csv(ARMS, out, "slot1", 1, blocksize="lots", client=cluster2)
    with pytest.raises(FileNotFoundError):
        lumashuf.dask.shuffle_csv(tmp_path / "none.csv", out, "slot1", 1, client=cluster2)
    assert os.listdir(tmp_path) == []
    assert lumashuf.dask.parse_block_size("64MiB") == 64 << 20
    assert lumashuf.dask.parse_block_size("1 kB") == 1000


@pytest.mark.parametrize("method", ["MT32", "MT64"])
def test_a_negative_option_seed_is_lumahosts(method, cluster2, lumahost_shuffle, tmp_path):
    out = tmp_path / "out.csv"
    _, expected, _ = lumahost_shuffle(ARMS, "slot1,slot2,slot3,slot4", -5, method)
    lumashuf.dask.shuffle_csv(ARMS, out, "slot1,slot2,slot3,slot4", -5, method=method,
                              blocksize=100, client=cluster2)
    assert out.read_bytes() == expected


def test_an_automatic_seed_is_the_one_reported(cluster2, lumahost_shuffle, tmp_path):
    out = tmp_path / "out.csv"
    report = lumashuf.dask.shuffle_csv(ARMS, out, "slot1,slot2,slot3,slot4", 0, method="MT32",
                                       blocksize=100, client=cluster2)
    assert report.seed != 0
    _, expected, _ = lumahost_shuffle(ARMS, "slot1,slot2,slot3,slot4", report.seed, "MT32")
    assert out.read_bytes() == expected


# --- spawn

def test_spawned_children_are_counters_or_jumps():
    parent = lumashuf.BitGenerator("FRY4X64", seed=5, key=3, counter=10)
    children = parent.spawn(3) + parent.spawn(2)
    for j, child in enumerate(children, start=1):
        expected = lumashuf.BitGenerator("FRY4X64", seed=5, key=3, counter=10 + j)
        assert (child.seed, child.key, child.counter) == (5, 3, 10 + j)
        assert child.next64(4).tolist() == expected.next64(4).tolist()
    firsts = {tuple(c.next64(4).tolist()) for c in children}
    assert len(firsts) == 5 and tuple(parent.next64(4).tolist()) not in firsts

    jumper = lumashuf.BitGenerator("XOR1024", seed=9)
    child = jumper.spawn(2)[1]
    reference = lumashuf.BitGenerator("XOR1024", seed=9)
    for _ in range(4):
        reference.advance(1 << 63)
    assert child.next64(8).tolist() == reference.next64(8).tolist()


@pytest.mark.parametrize("method", [m.name for m in lumashuf.methods()
                                    if m.children == lumashuf.ChildrenBy.refused and m.deterministic])
def test_spawn_refuses_with_the_reason(method):
    with pytest.raises(ValueError) as refused:
        lumashuf.BitGenerator(method, seed=3).spawn(2)
    reason = lumashuf.find_method(method).children_refusal
    assert str(refused.value) == f"{method} does not spawn children: {reason}"


def test_children_do_not_spawn_and_counters_stay_in_range():
    child = lumashuf.BitGenerator("MT32", seed=3).spawn(1)[0]
    with pytest.raises(ValueError, match="is child 1 of another and does not spawn: its "
                                         "children would repeat its siblings'"):
        child.spawn(1)
    with pytest.raises(ValueError, match="negative"):
        child.spawn(-1)
    with pytest.raises(ValueError, match="takes counters up to"):
        lumashuf.BitGenerator("MT32", seed=3, counter=(1 << 32) - 2).spawn(2)


def test_spawn_beyond_memory_says_how_many_can_be_made():
    with pytest.raises(ValueError, match=r"more than a program's memory holds \(at most \d+ at "
                                         r"once\); ask for fewer at a time"):
        lumashuf.BitGenerator("XORGENS", seed=3).spawn(2**63 - 1)
    with pytest.raises(ValueError, match=rf"^spawn\({2**70}\): .*\(at most \d+ at once\)"):
        lumashuf.BitGenerator("XORGENS", seed=3).spawn(2**70)


def _spawn_on_a_worker(bg, n):
    return bg, [c.counter for c in bg.spawn(n)]


def test_a_generator_sent_to_a_worker_goes_on_from_its_count(cluster2):
    """A task's generator travels pickled: the worker's copy numbers its
    children on from those given here, and a child there does not spawn."""
    parent = lumashuf.BitGenerator("FRY4X64", seed=5)
    given = [c.counter for c in parent.spawn(3)]
    back, there = cluster2.submit(_spawn_on_a_worker, parent, 2, pure=False).result()
    assert there == [4, 5] and not set(there) & set(given)
    assert back.children_given == 5
    assert [c.counter for c in back.spawn(1)] == [6]
    with pytest.raises(ValueError, match="does not spawn"):
        cluster2.submit(_spawn_on_a_worker, parent.spawn(1)[0], 1, pure=False).result()


# --- The permutation test example

@pytest.fixture(scope="module")
def example():
    module_spec = importlib.util.spec_from_file_location(
        "dask_permutation_test", REPOSITORY / "examples" / "dask_permutation_test.py")
    module = importlib.util.module_from_spec(module_spec)
    sys.modules[module_spec.name] = module
    module_spec.loader.exec_module(module)
    cloudpickle.register_pickle_by_value(module)
    return module


def test_the_permutation_tests_p_value_is_the_same_everywhere(example, clients):
    a, b = example.two_groups()
    with _cluster(4, processes=False) as cluster, distributed.Client(
            cluster, set_as_default=False) as four:
        runs = {(workers, tasks): example.permutation_test(a, b, 20_500, 42, tasks, client)
                for workers, client in [*clients.items(), (4, four)] for tasks in (1, 3, 21)}
    assert len(set(runs.values())) == 1, runs
    p = next(iter(runs.values()))
    assert 0 < p < 1
    # The same chunks drawn here, one after another, without Dask.
    pooled = np.concatenate([a, b])
    children = lumashuf.BitGenerator("FRY4X64", seed=42).spawn(21)
    extreme = example.count_as_extreme(pooled, a.size, abs(a.mean() - b.mean()), children,
                                       [1000] * 20 + [500])
    assert p == (1 + extreme) / (1 + 20_500)
