# A two-group permutation test split over future workers whose p-value is
# the same on any number of workers and in one process.
#
#   Rscript permutation_test.R WORKERS [PERMUTATIONS] [SEED]
#
# WORKERS is the number of worker processes (plan(multisession), on this
# machine's loopback, stopped at the end); 1 runs every task in this
# process (plan(sequential)). The permutations are drawn in chunks of
# `chunk`, each chunk from its own child of one FRY4X64 stream: the chunk's
# element of lumashuf_seeds() becomes R's generator while the chunk runs,
# so every permutation is fixed by the seed and its number alone, and
# sample() draws it wherever it runs. The last line printed is the p-value.
suppressPackageStartupMessages({
  library(lumashuf)
  library(future)
  library(future.apply)
})

arguments <- commandArgs(trailingOnly = TRUE)
workers <- if (length(arguments) >= 1) as.integer(arguments[1]) else 1L
permutations <- if (length(arguments) >= 2) as.numeric(arguments[2]) else 1e6
seed <- if (length(arguments) >= 3) arguments[3] else "20261223"
chunk <- 1000
if (is.na(workers) || workers < 1) stop("WORKERS is a whole number from 1")

# The sample: two groups of measurements, made once from a fixed stream so
# that every run tests the same data (R's rnorm over the stream's uniforms).
use_lumashuf("MT32", 20240607)
a <- rnorm(14, 10, 2)
b <- rnorm(17, 13, 2)
restore_r_generator()

# How many of `count` permutations of the pooled values split them into
# groups whose means differ at least as much as the observed groups'.
as_extreme <- function(count, pooled, first, observed) {
  tolerance <- 1e-12 * max(1, observed)  # equal differences, rounded apart
  extreme <- 0L
  for (i in seq_len(count)) {
    p <- pooled[sample.int(length(pooled))]
    if (abs(mean(p[seq_len(first)]) - mean(p[-seq_len(first)])) >= observed - tolerance)
      extreme <- extreme + 1L
  }
  extreme
}

pooled <- c(a, b)
observed <- abs(mean(a) - mean(b))
chunks <- ceiling(permutations / chunk)
counts <- pmin(chunk, permutations - (seq_len(chunks) - 1) * chunk)

if (workers == 1) {
  plan(sequential)
} else {
  plan(multisession, workers = workers)
}
# The workers started and ready, so that the time is the test's.
invisible(future_lapply(seq_len(workers), identity))
started <- proc.time()[["elapsed"]]
extreme <- future_lapply(counts, as_extreme, pooled = pooled, first = length(a),
                         observed = observed,
                         future.seed = lumashuf_seeds(lumashuf_stream("FRY4X64", seed), chunks),
                         future.packages = "lumashuf")
seconds <- proc.time()[["elapsed"]] - started
plan(sequential)

p <- (1 + sum(unlist(extreme))) / (1 + permutations)
cat(sprintf("difference of means %.6f, %.0f permutations, seed %s, %d %s, %.1f s\n",
            mean(b) - mean(a), permutations, seed, workers,
            if (workers == 1) "process" else "workers", seconds))
cat(sprintf("p = %.6f\n", p))
