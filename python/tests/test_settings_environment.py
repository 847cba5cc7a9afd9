"""The method setting from the process environment, read alike by every
layer: a host's "OSENV.NAME" settings are its environment's NAME, and an
explicit setting overrides it. With ZOV_RNG_METHOD in the environment,
lumahost shuffle, python3 -m lumashuf shuffle and lumashuf.dask.shuffle_csv
without a method write the same bytes for the same seed, the bytes of that
method; a method named explicitly (--set, --method) wins over the variable;
a BitGenerator made without a method takes the variable's."""
import os
import subprocess
import sys

import pytest

import lumashuf
import lumashuf.dask

pytest.importorskip("distributed")

COLUMNS = "a,b,c,d"
SEED = 7


@pytest.fixture(scope="module")
def table(tmp_path_factory):
    path = tmp_path_factory.mktemp("environment") / "t.csv"
    rows = ["id,a,b,c,d"] + [f"{r},a{r},b{r},c{r},d{r}" for r in range(1, 41)]
    path.write_text("\n".join(rows) + "\n")
    return path


def _environment(method):
    environment = {k: v for k, v in os.environ.items() if k != "ZOV_RNG_METHOD"}
    if method is not None:
        environment["ZOV_RNG_METHOD"] = method
    return environment


def _lumahost(table, variable=None, setting=None):
    program = os.environ.get("LUMAHOST")
    if not program or not os.access(program, os.X_OK):
        pytest.skip("LUMAHOST names no program")
    line = [program]
    if setting is not None:
        line += ["--set", f"OSENV.ZOV_RNG_METHOD={setting}"]
    done = subprocess.run(line + ["shuffle", "--seed", str(SEED), "--columns", COLUMNS, str(table)],
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=60,
                          env=_environment(variable))
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def _command(table, out, variable=None, method=None):
    line = [sys.executable, "-m", "lumashuf", "shuffle", str(table), "--output", str(out),
            "--columns", COLUMNS, "--seed", str(SEED), "--blocksize", "200", "--workers", "1"]
    if method is not None:
        line += ["--method", method]
    done = subprocess.run(line, capture_output=True, text=True, timeout=120,
                          env=_environment(variable))
    assert done.returncode == 0, done.stderr
    return out.read_bytes()


def test_both_shuffles_take_the_method_from_the_environment(table, tmp_path):
    named = _lumahost(table, setting="XORGENS")
    assert named != _lumahost(table), "the table cannot tell the methods apart"
    assert _lumahost(table, variable="XORGENS") == named
    assert _command(table, tmp_path / "out.csv", variable="XORGENS") == named


def test_the_library_shuffle_without_a_method_takes_the_environments(table, tmp_path,
                                                                      monkeypatch):
    named = _lumahost(table, setting="XORGENS")
    monkeypatch.setenv("ZOV_RNG_METHOD", "XORGENS")
    out = tmp_path / "out.csv"
    report = lumashuf.dask.shuffle_csv(table, out, COLUMNS, SEED, blocksize=200)
    assert report.method == "XORGENS"
    assert out.read_bytes() == named


def test_an_explicit_method_overrides_the_environment(table, tmp_path):
    named = _lumahost(table, setting="MT32")
    assert _lumahost(table, variable="XORGENS", setting="MT32") == named
    assert _command(table, tmp_path / "out.csv", variable="XORGENS", method="MT32") == named


def test_a_generator_without_a_method_takes_the_environments(monkeypatch):
    monkeypatch.setenv("ZOV_RNG_METHOD", "xorgens")
    assert lumashuf.BitGenerator("", seed=SEED).method == "XORGENS"
    monkeypatch.delenv("ZOV_RNG_METHOD")
    assert lumashuf.BitGenerator("", seed=SEED).method != "XORGENS"
