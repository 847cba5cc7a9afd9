"""What the suite compares with: the release build's lumahost and the C++
package's example program, named by LUMAHOST and LUMASHUF_EXAMPLE
(scripts/python_test.sh sets both); tests that need one it lacks are skipped."""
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
