# Every method's draws are lumahost draw's, for seeds, keys and counters
# each method takes, over next32, next64 and every uniform slot.

slots <- c("next32", "next64", "uniform", "descriptor_uniform", "uniform_native", "uniform_scaled",
           "u32_open_reject", "u32_open_mid", "u32_open_closed", "u32_closed_open", "u32_closed",
           "u53_open_reject", "u53_open_odd", "u53_open_closed", "u53_closed_open", "u53_closed",
           "u64_open_reject", "u64_open_odd", "u64_open_closed", "u64_closed_open", "u64_closed",
           "uniform_full")

# Per method: a seed alone, the largest seed, and (where the method takes
# them) a key and a counter, numbers and decimal texts among them.
cases_of <- function(m) {
  cases <- list(list(seed = 20261223, key = 0, counter = 0),
                list(seed = m$max_seed, key = 0, counter = 0))
  if (m$key_limit != "0") cases <- c(cases, list(list(seed = 1, key = 7, counter = 0)))
  if (m$counter_bits > 0) cases <- c(cases, list(list(seed = "5489", key = 0, counter = 3)))
  cases
}

draws_of <- function(s, slot, n) {
  switch(slot, next32 = format(draw32(s, n), scientific = FALSE, trim = TRUE),
         next64 = draw64(s, n), runif_stream(s, n, slot))
}

test_that("every method draws what lumahost draw prints", {
  methods <- lumashuf_methods()
  for (i in which(methods$deterministic)) {
    m <- methods[i, ]
    for (case in cases_of(m)) {
      for (slot in slots) {
        shown <- lumahost("draw", "--quiet", "--method", m$name, "--seed", case$seed,
                          "--key", case$key, "--counter", case$counter, "--slot", slot,
                          "--count", 20)
        s <- lumashuf_stream(m$name, case$seed, case$key, case$counter)
        ours <- tryCatch(draws_of(s, slot, 20), lumashuf_error = function(e) NULL)
        label <- sprintf("%s seed %s key %s counter %s %s", m$name, case$seed, case$key,
                         case$counter, slot)
        if (is.null(shown)) {
          expect_null(ours, label = label)
        } else if (slot %in% c("next32", "next64")) {
          expect_identical(ours, shown, label = label)
        } else {
          expect_identical(ours, as.numeric(shown), label = label)
        }
      }
    }
  }
})

test_that("draws in pieces and after an advance are the sequence of one run", {
  for (method in c("MT32", "FRY4X64", "XOR1024", "PCG32I")) {
    whole <- runif_stream(lumashuf_stream(method, 99), 3000)
    s <- lumashuf_stream(method, 99)
    pieces <- c(runif_stream(s, 1), runif_stream(s, 999), runif_stream(s, 2000))
    expect_identical(pieces, whole, label = method)
    words <- draw32(lumashuf_stream(method, 99), 1010)
    t <- advance(lumashuf_stream(method, 99), 1000)
    expect_identical(draw32(t, 10), tail(words, 10), label = method)
  }
  shown <- lumahost("draw", "--method", "MT32", "--seed", 7, "--slot", "next32", "--count", 3,
                    "--skip", "1000000000")
  expect_identical(format(draw32(advance(lumashuf_stream("MT32", 7), 1e9), 3), scientific = FALSE),
                   shown)
})

test_that("a stream says where it stands, exactly", {
  s <- lumashuf_stream("MT32", 5489)
  expect_match(format(s), "MT32, seed 5489, key 0, counter 0: 0 native words on", fixed = TRUE)
  draw32(s, 10); draw64(s, 5); runif_stream(s, 100); advance(s, 1000)
  expect_match(format(s), ": 1120 native words on", fixed = TRUE)
  randperm(1:50, s)
  expect_match(format(s), ": 1170 native words on", fixed = TRUE)
  # 64-bit words of a 64-bit method are one word each; uniform_full takes one or two.
  t <- lumashuf_stream("MT64", 1)
  draw64(t, 10); runif_stream(t, 100, "uniform_full")
  u <- lumashuf_stream("MT64", 1)
  draw64(u, 10)
  full <- runif_stream(u, 100, "uniform_full")
  expect_identical(format(t), format(u))
  expect_identical(full, runif_stream(advance(lumashuf_stream("MT64", 1), 10), 100, "uniform_full"))
})

test_that("64-bit seeds, keys and counters are taken as decimal texts", {
  big <- "18446744073709551615"
  expect_identical(draw64(lumashuf_stream("FRY4X64", big, big, big), 5),
                   lumahost("draw", "--method", "FRY4X64", "--seed", big, "--key", big,
                            "--counter", big, "--slot", "next64", "--count", 5))
  expect_identical(draw64(lumashuf_stream("MT64", "9007199254740993"), 3),
                   lumahost("draw", "--method", "MT64", "--seed", "9007199254740993",
                            "--slot", "next64", "--count", 3))
})
