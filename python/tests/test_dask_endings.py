"""How a Dask shuffle ends when it does not succeed: SIGTERM and SIGINT in
the middle of `python3 -m lumashuf shuffle` remove the temporary and exit
143 and 130 with one line; a killed scheduler, workers without the package
(or with another version of it) and a part that fails end the command with
one `lumashuf:` line naming what failed and exit 1 (--debug adds the
traceback), and shuffle_csv raises lumashuf.dask.ClusterError for them. The
clusters are on the loopback and stopped by the tests."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import cloudpickle
import pytest

import lumashuf
import lumashuf.dask

distributed = pytest.importorskip("distributed")

cloudpickle.register_pickle_by_value(sys.modules[__name__])

ARMS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "arms.csv"
COLUMNS = "slot1,slot2,slot3,slot4"

# The command as `python3 -m lumashuf` runs it, with SIGINT handled as at a
# terminal even where the tests run with it ignored (a background job).
LAUNCH = ("import signal, sys; signal.signal(signal.SIGINT, signal.default_int_handler); "
          "from lumashuf.__main__ import main; sys.exit(main(sys.argv[1:]))")


def _command(source, output, scheduler, *more):
    return subprocess.Popen(
        [sys.executable, "-c", LAUNCH, "shuffle", str(source), "--output", str(output),
         "--columns", COLUMNS, "--seed", "7", "--method", "MT32", "--blocksize", "64",
         "--scheduler", scheduler, *more],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class _Holding:
    """The table binding as a worker's tasks reach it, but a part's shuffle
    marks that it started and waits until it is let go, or fails with
    `failure` where one is given."""

    def __init__(self, table, started, release, failure):
        self._table, self._started, self._release = table, started, release
        self._failure = failure

    def __getattr__(self, name):
        return getattr(self._table, name)

    def shuffle_part(self, *arguments):
        if self._failure is not None:
            raise self._failure
        pathlib.Path(self._started).touch()
        deadline = time.monotonic() + 120
        while not os.path.exists(self._release) and time.monotonic() < deadline:
            time.sleep(0.02)
        return self._table.shuffle_part(*arguments)


def _hold(started, release, failure=None):
    import lumashuf.dask as tasks
    tasks._table = _Holding(tasks._table, started, release, failure)


def _let_go():
    import lumashuf.dask as tasks
    if isinstance(tasks._table, _Holding):
        tasks._table = tasks._table._table


def _wait_for(marker, run):
    deadline = time.monotonic() + 60
    while not marker.exists():
        assert run.poll() is None, run.communicate()
        assert time.monotonic() < deadline, "no part started"
        time.sleep(0.02)


@pytest.fixture
def table(tmp_path):
    source = tmp_path / "t.csv"
    source.write_bytes(ARMS.read_bytes())
    return source


@pytest.mark.parametrize("signum,status", [(signal.SIGTERM, 143), (signal.SIGINT, 130)])
def test_a_signal_stops_the_run_and_leaves_nothing(signum, status, table, cluster2, tmp_path):
    out, started, release = tmp_path / "out.csv", tmp_path / "started", tmp_path / "release"
    cluster2.run(_hold, str(started), str(release))
    try:
        run = _command(table, out, cluster2.scheduler.address)
        _wait_for(started, run)
        assert any(name.endswith(".partial") for name in os.listdir(tmp_path))
        run.send_signal(signum)
        _, err = run.communicate(timeout=60)
    finally:
        release.touch()
        cluster2.run(_let_go)
    assert (run.returncode, err) == (
        status, f"lumashuf: stopped by {signal.Signals(signum).name}; {out} not written\n")
    assert sorted(os.listdir(tmp_path)) == ["release", "started", "t.csv"]


@pytest.fixture
def own_scheduler(tmp_path_factory):
    """A scheduler and a worker in processes of their own, on the loopback,
    for a test that kills the scheduler; both are stopped at the end."""
    file = tmp_path_factory.mktemp("scheduler") / "scheduler.json"
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    servers = [subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
         "--port", "0", "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(file)],
        **quiet)]
    try:
        deadline = time.monotonic() + 60
        while not file.exists():
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.05)
        servers.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(file),
             "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
             "--dashboard-address", "127.0.0.1:0", "--death-timeout", "60"], **quiet))
        client = distributed.Client(scheduler_file=str(file), set_as_default=False)
        client.wait_for_workers(1, timeout=60)
        yield servers[0], client
        client.close(timeout=5)
    finally:
        for server in servers:
            server.kill()
            server.wait()
        file.unlink(missing_ok=True)


def test_a_killed_scheduler_ends_the_run_with_one_line(own_scheduler, table, tmp_path):
    scheduler, client = own_scheduler
    address = client.scheduler.address
    out, started = tmp_path / "out.csv", tmp_path / "started"
    client.run(_hold, str(started), str(tmp_path / "never"))
    run = _command(table, out, address)
    _wait_for(started, run)
    scheduler.kill()
    _, err = run.communicate(timeout=120)
    assert (run.returncode, err) == (
        1, f"lumashuf: lost the scheduler {address}: the run's tasks were cancelled\n")
    assert sorted(os.listdir(tmp_path)) == ["started", "t.csv"]


def _another_version():
    import lumashuf
    lumashuf.__version__ = "0.0.1"


def _without_the_package():
    import sys
    for name in [n for n in sys.modules if n.split(".")[0] == "lumashuf"]:
        sys.modules[name] = None


def test_workers_without_the_package_are_refused_before_any_task(table, tmp_path):
    out = tmp_path / "out.csv"
    with lumashuf.dask.local_cluster(1) as cluster, distributed.Client(
            cluster, set_as_default=False) as client:
        client.run(_another_version)
        with pytest.raises(lumashuf.dask.ClusterError,
                           match=r"the worker tcp://127\.0\.0\.1:\d+ has lumashuf 0\.0\.1, this "
                                 rf"client {lumashuf.__version__}: "):
            lumashuf.dask.shuffle_csv(table, out, COLUMNS, 7, client=client)
        client.run(_without_the_package)
        with pytest.raises(lumashuf.dask.ClusterError, match="has no lumashuf package: install"):
            lumashuf.dask.shuffle_csv(table, out, COLUMNS, 7, client=client)
        run = _command(table, out, cluster.scheduler_address)
        _, err = run.communicate(timeout=120)
    assert run.returncode == 1
    assert re.fullmatch(r"lumashuf: the worker \S+ has no lumashuf package: install it in the "
                        r"environment every worker runs in\n", err), err
    assert sorted(os.listdir(tmp_path)) == ["t.csv"]


def test_a_failing_part_is_named(table, cluster2, tmp_path):
    out = tmp_path / "out.csv"
    failed = (r"the part of bytes \d+ to \d+ \(rows from \d+\) of \S+t\.csv failed: RuntimeError: "
              "the disk is on fire")
    cluster2.run(_hold, "", "", RuntimeError("the disk is on fire"))
    try:
        with pytest.raises(lumashuf.dask.ClusterError, match=failed):
            lumashuf.dask.shuffle_csv(table, out, COLUMNS, 7, blocksize=64, client=cluster2)
        runs = {debug: _command(table, out, cluster2.scheduler.address, *debug).communicate(
                    timeout=120)[1] for debug in [(), ("--debug",)]}
    finally:
        cluster2.run(_let_go)
    assert re.fullmatch(f"lumashuf: {failed}\n", runs[()]), runs[()]
    traced = runs[("--debug",)]
    assert "Traceback" in traced and re.search(f"\nlumashuf: {failed}\n$", traced), traced
    assert sorted(os.listdir(tmp_path)) == ["t.csv"]


def test_the_local_clusters_workers_are_out_of_a_terminals_reach(cluster1):
    # Ctrl-C at a terminal signals its whole process group: the client
    # alone gets it, and closes the cluster as it ends.
    sessions = cluster1.run(os.getsid, 0)
    assert sessions and os.getsid(0) not in sessions.values()
