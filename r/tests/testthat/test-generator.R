# A stream as R's generator: runif gives the stream's uniform, set.seed(n)
# the stream of seed n, .Random.seed holds the whole working state, and
# R's own generator comes back as it was.

# R's own generator back at the end of the test that calls it.
local_r_generator <- function(env = parent.frame()) {
  withr::defer(restore_r_generator(), envir = env)
}

test_that("runif after use_lumashuf is the stream's uniform, as lumahost draws it", {
  local_r_generator()
  use_lumashuf("MT32", 5489)
  expect_identical(RNGkind()[1], "user-supplied")
  expect_identical(runif(50), as.numeric(lumahost("draw", "--method", "MT32", "--seed", 5489,
                                                  "--slot", "uniform", "--count", 50)))
  set.seed(5489)
  expect_identical(runif(5), runif_stream(lumashuf_stream("MT32", 5489), 5))
})

test_that("set.seed(n) is the stream of seed n, negative n as a SYSRANDOM shows it", {
  local_r_generator()
  for (method in c("MT32", "FRY4X64", "MT64")) {
    use_lumashuf(method)
    for (n in c(5L, 1L, 2147483647L, -5L)) {
      set.seed(n)
      expect_identical(runif(20), runif_stream(lumashuf_stream(method, n), 20),
                       label = paste(method, n))
    }
  }
  use_lumashuf("FRY4X64", 1, key = 3, counter = 2)
  set.seed(9)
  expect_identical(runif(5), runif_stream(lumashuf_stream("FRY4X64", 9, 3, 2), 5))
  expect_warning(set.seed(0), "automatic seed")
})

test_that(".Random.seed resumes every method's sequence exactly", {
  local_r_generator()
  m <- lumashuf_methods()
  for (method in m$name[m$deterministic & m$generator_refusal == ""]) {
    use_lumashuf(method, 11)
    runif(1000)
    saved <- .Random.seed
    expect_length(saved, 626)
    a <- c(runif(3000), rnorm(10), sample(100))
    assign(".Random.seed", saved, envir = globalenv())
    expect_identical(c(runif(3000), rnorm(10), sample(100)), a, label = method)
  }
})

test_that("methods whose record refuses R's generator are refused with its reason", {
  local_r_generator()
  use_lumashuf("MT32", 1)
  before <- .Random.seed
  m <- lumashuf_methods()
  for (i in which(m$generator_refusal != "")) {
    e <- lumashuf_error_of(use_lumashuf(m$name[i], 1))
    expect_s3_class(e, "lumashuf_error")
    expect_match(conditionMessage(e), m$generator_refusal[i], fixed = TRUE)
  }
  expect_identical(.Random.seed, before)
  expect_identical(RNGkind()[1], "user-supplied")
})

test_that("any words in .Random.seed draw, or are refused, without a crash or a hang", {
  local_r_generator()
  m <- lumashuf_methods()
  for (method in m$name[m$deterministic & m$generator_refusal == ""]) {
    use_lumashuf(method, 1)
    words <- list(zeros = rep(0L, 625), ones = rep(-1L, 625),
                  position = c(rep(0L, 624), 1000000L), counting = 1:625)
    for (w in names(words)) {
      assign(".Random.seed", c(.Random.seed[1], words[[w]]), envir = globalenv())
      drawn <- tryCatch(c(runif(2000), sample(7)), lumashuf_error = function(e) e)
      if (inherits(drawn, "lumashuf_error")) {
        expect_match(conditionMessage(drawn), "gives no number", fixed = TRUE,
                     label = paste(method, w))
      } else {
        expect_true(all(drawn[1:2000] > 0 & drawn[1:2000] < 1), label = paste(method, w))
        expect_setequal(drawn[2001:2007], 1:7)
      }
      set.seed(1)
    }
  }
})

test_that("restore_r_generator gives R its own generator back exactly", {
  RNGkind("Mersenne-Twister", "Inversion", "Rejection")
  set.seed(42)
  expected <- runif(5)
  set.seed(42)
  use_lumashuf("PCG64I", 3)
  runif(10)
  expect_true(restore_r_generator())
  expect_identical(RNGkind(), c("Mersenne-Twister", "Inversion", "Rejection"))
  expect_identical(runif(5), expected)
  expect_false(restore_r_generator())
})

test_that("a seed of lumashuf_seeds() in .Random.seed makes R's generator that child", {
  local_r_generator()
  s <- lumashuf_stream("FRY4X64", 20261223)
  seeds <- lumashuf_seeds(s, 3)
  expect_match(format(s), "3 children given", fixed = TRUE)
  kids <- children(lumashuf_stream("FRY4X64", 20261223), 3)
  for (j in 3:1) {
    assign(".Random.seed", seeds[[j]], envir = globalenv())
    expect_identical(runif(10), runif_stream(kids[[j]], 10))
  }
  # The words the child went on with resume it, as any other state's do.
  saved <- .Random.seed
  a <- runif(5)
  assign(".Random.seed", saved, envir = globalenv())
  expect_identical(runif(5), a)
  expect_identical(draw32(lumashuf_stream(seeds[[2]]), 4),
                   draw32(children(lumashuf_stream("FRY4X64", 20261223), 3)[[2]], 4))
  e <- lumashuf_error_of(lumashuf_seeds(lumashuf_stream("SUBKEY64", 1), 2))
  expect_match(conditionMessage(e), "R's generator cannot draw from SUBKEY64", fixed = TRUE)
})

test_that("words that name no stream are drawn with the method use_lumashuf registered", {
  local_r_generator()
  use_lumashuf("PCG64I", 8)
  mine <- .Random.seed
  ahead <- runif(5)
  assign(".Random.seed", lumashuf_seeds(lumashuf_stream("FRY4X64", 1), 1)[[1]], envir = globalenv())
  runif(3)
  assign(".Random.seed", mine, envir = globalenv())
  expect_identical(runif(5), ahead)
})

test_that("use_lumashuf starts a stream after words that give no number", {
  local_r_generator()
  use_lumashuf("XOR64", 1)
  assign(".Random.seed", c(.Random.seed[1], rep(0L, 625)), envir = globalenv())
  expect_s3_class(lumashuf_error_of(runif(1)), "lumashuf_error")
  use_lumashuf("XOR64", 1)
  expect_identical(runif(3), runif_stream(lumashuf_stream("XOR64", 1), 3))
})
