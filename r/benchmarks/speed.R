# The R package's speed beside R's own, in one run: each case's form and
# its peer timed in turn, round after round, and the ratio ours / peer of
# each round's times (below 1: ours is faster), with its median and range.
#   Rscript benchmarks/speed.R [ROUNDS]
suppressPackageStartupMessages(library(lumashuf))

rounds <- if (length(commandArgs(TRUE))) as.integer(commandArgs(TRUE)[1]) else 7L
seconds <- function(f) {
  started <- bench::hires_time()
  f()
  bench::hires_time() - started
}
r_own <- function() RNGkind("Mersenne-Twister", "Inversion", "Rejection")

cases <- list(
  list(name = "runif(1e7), R's generator: MT32 / R's Mersenne-Twister",
       ours = function() { use_lumashuf("MT32", 1); runif(1e7) },
       peer = function() { restore_r_generator(); r_own(); set.seed(1); runif(1e7) }),
  list(name = "runif_stream(s, 1e7), MT32 / runif(1e7), R's Mersenne-Twister",
       ours = function() runif_stream(lumashuf_stream("MT32", 1), 1e7),
       peer = function() { restore_r_generator(); r_own(); set.seed(1); runif(1e7) }),
  list(name = "runif_stream(s, 1e7), FRY4X64 / runif(1e7), R's Mersenne-Twister",
       ours = function() runif_stream(lumashuf_stream("FRY4X64", 1), 1e7),
       peer = function() { restore_r_generator(); r_own(); set.seed(1); runif(1e7) }),
  list(name = "sample(1e6), R's generator: MT32 / R's Mersenne-Twister",
       ours = function() { use_lumashuf("MT32", 1); sample(1e6) },
       peer = function() { restore_r_generator(); r_own(); set.seed(1); sample(1e6) }),
  list(name = "randperm(x, s) of 1e6 doubles, MT32 / sample(x), R's Mersenne-Twister",
       ours = local({ x <- runif(1e6); function() randperm(x, lumashuf_stream("MT32", 1)) }),
       peer = local({ x <- runif(1e6); function() { restore_r_generator(); r_own(); set.seed(1); sample(x) } })))

cat(sprintf("R %s, lumashuf %s, %d rounds; ratio ours / peer: median [lowest, highest]\n",
            getRversion(), packageVersion("lumashuf"), rounds))
for (case in cases) {
  case$ours(); case$peer()  # warm
  ratio <- numeric(rounds)
  peer <- numeric(rounds)
  for (i in seq_len(rounds)) {
    ours <- seconds(case$ours)
    peer[i] <- seconds(case$peer)
    ratio[i] <- ours / peer[i]
  }
  cat(sprintf("%-72s %.2f [%.2f, %.2f]  (peer %.1f ms)\n", case$name, median(ratio), min(ratio),
              max(ratio), 1000 * median(peer)))
}
restore_r_generator()
