# Child streams split over future workers give the result of one process.

test_that("lumashuf_seeds give every element the same draws on any plan", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  work <- function(i) c(i, runif(3), sample(10, 2))
  one <- function(plan_of) {
    old <- future::plan(plan_of)
    on.exit(future::plan(old))
    s <- lumashuf_stream("FRY4X64", 20261223)
    future.apply::future_lapply(1:6, work, future.seed = lumashuf_seeds(s, 6),
                                future.packages = "lumashuf")
  }
  s <- lumashuf_stream("FRY4X64", 20261223)
  seeds <- lumashuf_seeds(s, 6)
  expected <- lapply(1:6, function(i) {
    assign(".Random.seed", seeds[[i]], envir = globalenv())
    work(i)
  })
  expect_identical(one(future::sequential), expected)
  expect_identical(one(future::tweak(future::multisession, workers = 2)), expected)
})
