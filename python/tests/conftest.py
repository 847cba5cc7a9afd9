"""What the suite compares with: the release build's lumahost and the C++
package's example program, named by LUMAHOST and LUMASHUF_EXAMPLE
(scripts/python_test.sh sets both); tests that need one it lacks are skipped.
And the local Dask clusters the Dask tests share (worker processes on the
loopback, started once and stopped at the end)."""
import os
import subprocess

import pytest

import lumashuf


def _program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{variable} names no program")
    return path


def _run(program, *arguments):
    done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


@pytest.fixture(scope="session")
def lumahost():
    """lumahost's output for a command line, as words."""
    program = _program("LUMAHOST")
    return lambda *arguments: _run(program, *arguments)


@pytest.fixture(scope="session")
def cpp_example():
    """The C++ package's example program's output, as words."""
    program = _program("LUMASHUF_EXAMPLE")
    return lambda *arguments: _run(program, *arguments)


# Every method that repeats its sequence for a seed (RDRAND does not).
REPEATING = [m.name for m in lumashuf.methods() if m.deterministic]
ALL_METHODS = [m.name for m in lumashuf.methods()]
HARDWARE = next(m for m in lumashuf.methods() if not m.deterministic)


def _dask_client(workers):
    distributed = pytest.importorskip("distributed")
    import lumashuf.dask
    cluster = lumashuf.dask.local_cluster(workers)
    client = distributed.Client(cluster, set_as_default=False)
    return cluster, client


@pytest.fixture(scope="session")
def cluster2():
    cluster, client = _dask_client(2)
    with cluster, client:
        yield client


@pytest.fixture(scope="session")
def cluster1():
    cluster, client = _dask_client(1)
    with cluster, client:
        yield client


@pytest.fixture(scope="session")
def clients(cluster1, cluster2):
    return {1: cluster1, 2: cluster2}


@pytest.fixture(scope="session")
def lumahost_shuffle():
    """lumahost shuffle's output (bytes), exit status and standard error."""
    program = _program("LUMAHOST")

    def run(path, columns, seed, method, k=None, text_columns=False):
        line = [program, "--option", f"rngseed={seed}", "--set", f"OSENV.ZOV_RNG_METHOD={method}",
                "shuffle", "--columns", columns]
        if k is not None:
            line += ["--k", str(k)]
        if text_columns:
            line.append("--text-columns")
        done = subprocess.run(line + [str(path)], capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=60)
        return done.returncode, done.stdout, done.stderr.decode()
    return run
