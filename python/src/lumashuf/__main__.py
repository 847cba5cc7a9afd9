"""python3 -m lumashuf: the package's commands, in lumahost's words.

    python3 -m lumashuf shuffle SOURCE --output DEST --columns A,B,C
        [--text-columns] [--k K] --seed S [--method M] [--blocksize BYTES]
        (--workers N | --scheduler ADDRESS)

`shuffle` writes what `lumahost --seed S --set OSENV.ZOV_RNG_METHOD=M
shuffle --columns A,B,C SOURCE` writes, with the table cut into parts that
Dask's workers shuffle apart (lumashuf.dask.shuffle_csv): --workers N
starts a cluster of N worker processes on this machine (on the loopback
only) and stops it at the end; --scheduler names a running
dask.distributed scheduler. A failure is one line on standard error, exit
status 1 (--debug adds its traceback); SIGINT and SIGTERM stop the run
with one line and exit status 130 and 143. However the run ends, nothing
is left beside DEST, and DEST is the new table or as it was.
"""
import argparse
import logging
import sys
import traceback

PROGRAM = "lumashuf"


def _positive(text):
    try:
        n = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
    if n < 1:
        raise argparse.ArgumentTypeError(f"{n} is not a positive whole number")
    return n


def _seed(text):
    try:
        return int(text, 0)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None


def _block_size(text):
    from .dask import parse_block_size
    try:
        return parse_block_size(text)
    except ValueError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


def _parser():
    from . import default_method
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {PROGRAM}",
        description="lumashuf's random permutations, for tables and streams too large for one "
                    "process.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    shuffle = commands.add_parser(
        "shuffle", help="Permute chosen columns of a CSV table within each row, on Dask",
        description="Permute chosen columns of a CSV table within each row, byte for byte as "
                    "lumahost shuffle does, with the table cut into parts that Dask's workers "
                    "shuffle apart.",
        epilog="example: python3 -m lumashuf shuffle arms.csv --output shuffled.csv "
               "--columns slot1,slot2,slot3,slot4 --seed 20261223 --method MT32 --workers 4")
    shuffle.add_argument("source", metavar="SOURCE", help="CSV file with a header row")
    shuffle.add_argument("--output", required=True, metavar="DEST",
                         help="the file to write (written whole, or not at all)")
    shuffle.add_argument("--columns", required=True, metavar="A,B,C",
                         help='names of the columns to permute, as one CSV record ("a, b",c '
                              "names two)")
    shuffle.add_argument("--text-columns", action="store_true",
                         help="pass every chosen column as texts")
    shuffle.add_argument("--k", type=_positive, metavar="K",
                         help="choose K values into the first K chosen columns (RANDPERK)")
    shuffle.add_argument("--seed", type=_seed, required=True, metavar="S",
                         help="the routines' seed, as a published SYSRANDOM gives it "
                              "(0: automatic, then shown)")
    shuffle.add_argument("--method", metavar="M",
                         help="the method, as OSENV.ZOV_RNG_METHOD names it (default: the "
                              "setting's method, which the environment's ZOV_RNG_METHOD gives, "
                              f"else {default_method()})")
    shuffle.add_argument("--blocksize", type=_block_size, default="64MiB", metavar="BYTES",
                         help="bytes of a block, each read by one task (default 64MiB; "
                              "suffixes such as 1GiB, 500kB welcome)")
    where = shuffle.add_mutually_exclusive_group(required=True)
    where.add_argument("--workers", type=_positive, metavar="N",
                       help="start N worker processes on this machine, and stop them at the end")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="a running dask.distributed scheduler, tcp://host:8786")
    shuffle.add_argument("--debug", action="store_true",
                         help="show a failure's traceback, and Dask's own warnings")
    return parser


def _client(workers, scheduler):
    from distributed import Client
    from .dask import ClusterError, local_cluster
    if scheduler:
        try:
            return Client(scheduler), None
        except OSError as e:
            raise ClusterError(f"cannot reach the scheduler {scheduler}: {e}") from e
    cluster = local_cluster(workers)
    return Client(cluster), cluster


def _shuffle(o):
    from .dask import shuffle_csv
    client, cluster = _client(o.workers, o.scheduler)
    try:
        report = shuffle_csv(o.source, o.output, o.columns, o.seed, method=o.method, k=o.k,
                             text_columns=o.text_columns, blocksize=o.blocksize, client=client)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if o.seed == 0:
        print(f"{PROGRAM}: automatic seed {report.seed} (--seed {report.seed} repeats the run)",
              file=sys.stderr)


def _message(error):
    """A failure as one line: the package's own errors as they say it, any
    other with its kind."""
    from .dask import ClusterError
    if isinstance(error, OSError) and error.strerror:
        text = f"{error.strerror}: {error.filename}" if error.filename else error.strerror
    elif isinstance(error, (ValueError, TypeError, ClusterError)):
        text = str(error)
    else:
        text = f"{type(error).__name__}: {error}"
    return " ".join(text.split())


def _quiet_dask():
    """Dask's own log lines (a worker lost and replaced, a scheduler gone,
    with their tracebacks) would stand beside the one line that says what
    happened: its loggers, which its configuration sets one by one, are
    silenced, and so are the records it logs under other modules' names,
    which would reach Python's last-resort handler."""
    import distributed  # noqa: F401  (sets its loggers up)
    for name in ["distributed", *logging.root.manager.loggerDict]:
        if name.split(".")[0] == "distributed":
            logging.getLogger(name).setLevel(logging.CRITICAL)
    logging.root.addHandler(logging.NullHandler())


def main(argv=None):
    o = _parser().parse_args(argv)
    from .dask import Stopped, stopping_on_sigterm
    if not o.debug:
        _quiet_dask()
    try:
        with stopping_on_sigterm():
            _shuffle(o)
    except (KeyboardInterrupt, Stopped) as e:
        if o.debug:
            traceback.print_exc()
        signal, status = ("SIGTERM", e.code) if isinstance(e, Stopped) else ("SIGINT", 130)
        print(f"{PROGRAM}: stopped by {signal}; {o.output} not written", file=sys.stderr)
        return status
    except Exception as e:
        if o.debug:
            traceback.print_exc()
        print(f"{PROGRAM}: {_message(e)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
