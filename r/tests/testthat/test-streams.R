# Streams keep where they stand and the children they gave through state(),
# restore() and R's serialisation, and refuse bad input with a
# lumashuf_error that carries the library's status.

test_that("state() and restore() put a stream back where it stood", {
  for (method in c("MT32", "MT64", "FRY4X64", "XORGENS", "PCG32I", "RANUNI")) {
    s <- lumashuf_stream(method, 77)
    runif_stream(s, 123)
    st <- state(s)
    expect_s3_class(st, "lumashuf_state")
    ahead <- draw32(s, 50)
    restore(s, st)
    expect_identical(draw32(s, 50), ahead, label = method)
    expect_identical(draw32(lumashuf_stream(st), 50), ahead, label = method)
    expect_match(format(lumashuf_stream(st)), ": 123 native words on", fixed = TRUE)
  }
  e <- lumashuf_error_of(restore(lumashuf_stream("MT64", 1), state(lumashuf_stream("MT32", 1))))
  expect_match(conditionMessage(e), "the state is of a MT32 stream, not of this MT64 one", fixed = TRUE)
  broken <- state(lumashuf_stream("MT32", 1))
  broken[40] <- as.raw(0xFF)
  expect_s3_class(lumashuf_error_of(lumashuf_stream(broken)), "lumashuf_error")
})

test_that("children are numbered on, and no copy hands one out twice", {
  s <- lumashuf_stream("FRY4X64", 5)
  first <- children(s, 2)
  copy <- s                                # the same stream
  second <- children(copy, 2)
  read_back <- unserialize(serialize(s, NULL))
  third <- children(read_back, 1)
  counters <- vapply(c(first, second, third), function(k) sub(".*counter ([0-9]+).*", "\\1", format(k)), "")
  expect_identical(counters, c("1", "2", "3", "4", "5"))
  expect_match(format(s), "4 children given", fixed = TRUE)
  # A child refuses to spawn, after R reads it back too.
  kid <- unserialize(serialize(first[[1]], NULL))
  expect_match(conditionMessage(lumashuf_error_of(children(kid, 1))), "does not spawn", fixed = TRUE)
  expect_match(conditionMessage(lumashuf_error_of(children(lumashuf_stream("PCG64I", 1), 1))),
               "PCG64I", fixed = TRUE)
})

test_that("a stream R reads back goes on where it stood, with saveRDS too", {
  s <- lumashuf_stream("XOR1024", 31)
  draw64(s, 17)
  path <- tempfile(fileext = ".rds")
  saveRDS(list(s, s), path)
  back <- readRDS(path)
  ahead <- draw64(s, 10)
  expect_identical(draw64(back[[1]], 10), ahead)
  expect_identical(draw64(back[[2]], 10), draw64(s, 10))  # one stream, read back once
  expect_match(format(back[[1]]), ": 37 native words on", fixed = TRUE)
  unlink(path)
})

test_that("bad input is a lumashuf_error, never a crash", {
  s <- lumashuf_stream("MT32", 1)
  freed <- structure(new("externalptr"), class = "lumashuf_stream")
  cases <- list(
    list(quote(lumashuf_stream("MT32", NA)), "the seed is NA"),
    list(quote(lumashuf_stream("MT32", NA_real_)), "the seed is NA"),
    list(quote(lumashuf_stream("MT32", 2^60)), "beyond 2^53"),
    list(quote(lumashuf_stream("MT32", "1e3")), "is not a decimal number"),
    list(quote(lumashuf_stream("MT32", "99999999999999999999")), "beyond 18446744073709551615"),
    list(quote(lumashuf_stream("MT32", c(1, 2))), "one value, not 2"),
    list(quote(lumashuf_stream("MT32", 1, key = -1)), "below 0"),
    list(quote(lumashuf_stream(3)), "the method is one text"),
    list(quote(lumashuf_stream("NOSUCH", 1)), "NOSUCH"),
    list(quote(lumashuf_stream("PCG32I", 1, key = 5000)), "PCG32I"),
    list(quote(lumashuf_stream("MT32", 1, counter = 2^40)), "counter"),
    list(quote(draw32(s, -1)), "n -1 is below 0"),
    list(quote(draw32(s, 1.5)), "not a whole number"),
    list(quote(draw32(s, "5")), "is a number, not a character"),
    list(quote(runif_stream(s, 3, "u64_closed")), "u64_closed"),
    list(quote(runif_stream(s, 3, "nosuch")), "no uniform slot"),
    list(quote(advance(lumashuf_stream("RDRAND"), 5)), "RDRAND"),
    list(quote(draw32(freed, 1)), "the stream was freed"),
    list(quote(draw32(list(), 1)), "not a lumashuf stream"))
  for (case in cases) {
    e <- lumashuf_error_of(eval(case[[1]]))
    expect_s3_class(e, "lumashuf_error")
    expect_match(conditionMessage(e), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
  expect_identical(lumashuf_error_of(lumashuf_stream("NOSUCH", 1))$status, 0x8C7FE80B)
  expect_identical(conditionCall(lumashuf_error_of(draw32(s, -1))), quote(draw32(s, -1)))
  expect_match(format(s), ": 0 native words on", fixed = TRUE)
})

test_that("the methods are listed once each, with what their records say", {
  m <- lumashuf_methods()
  expect_identical(anyDuplicated(m$name), 0L)
  expect_true(all(c("name", "aliases", "seed_bits", "deterministic", "generator_refusal",
                    "key_limit", "counter_bits") %in% names(m)))
  shown <- lumahost("methods")
  for (name in m$name) expect_true(any(grepl(name, shown, fixed = TRUE)), label = name)
})
