# randperm and randperk give the order CALL RANDPERM and CALL RANDPERK give
# the same values with the routines' stream of that method and seed, over
# numbers, texts, logicals and factors, and over a data frame's rows; what
# they refuse they refuse before anything moves.

routine_stream <- function(method, seed) {
  c("--set", paste0("OSENV.ZOV_RNG_METHOD=", method), "--option", paste0("rngseed=", seed))
}

numbers <- as.numeric(1:30)
words <- paste0("t", (1:30 * 7) %% 31)

test_that("randperm and randperk are lumahost's for every method, numbers and texts", {
  for (method in repeating_methods()) {
    for (values in list(numbers, words)) {
      shown <- strsplit(lumahost(routine_stream(method, 20261223), "randperm", values), " ")[[1]]
      expect_identical(as.character(randperm(values, lumashuf_stream(method, 20261223))), shown,
                       label = method)
      shown <- strsplit(lumahost(routine_stream(method, 20261223), "randperk", 4, values), " ")[[1]]
      expect_identical(as.character(randperk(values, 4, lumashuf_stream(method, 20261223))),
                       shown, label = method)
    }
  }
})

test_that("every kind of vector moves by the same order", {
  order <- randperm(1:30, lumashuf_stream("MT32", 5))
  f <- factor(rep(c("low", "mid", "high"), 10), levels = c("low", "mid", "high"))
  named <- setNames(numbers, words)
  cases <- list(numbers = numbers, integers = 1:30, texts = words,
                logicals = rep(c(TRUE, FALSE, NA), 10), factor = f, named = named,
                dates = as.Date("2026-01-01") + 0:29, list = as.list(words))
  for (name in names(cases)) {
    x <- cases[[name]]
    expect_identical(randperm(x, lumashuf_stream("MT32", 5)), x[order], label = name)
  }
  expect_identical(levels(randperm(f, lumashuf_stream("MT32", 5))), levels(f))
  expect_identical(randperm(numeric(0), lumashuf_stream("MT32", 5)), numeric(0))
})

test_that("the k chosen come first, and k of all permutes them all", {
  s <- lumashuf_stream("FRY4X64", 3)
  all <- randperm(words, lumashuf_stream("FRY4X64", 3))
  expect_identical(randperk(words, 30, s), all)
  expect_identical(randperk(words, 1, lumashuf_stream("FRY4X64", 3))[1], all[1])
})

test_that("a data frame's chosen columns move row by row, the others stay", {
  df <- data.frame(id = 1:30, arm = words, dose = numbers, stringsAsFactors = FALSE)
  order <- randperm(1:30, lumashuf_stream("MT32", 9))
  moved <- randperm(df, lumashuf_stream("MT32", 9), columns = c("arm", "dose"))
  expect_identical(moved$id, df$id)
  expect_identical(moved$arm, df$arm[order])
  expect_identical(moved$dose, df$dose[order])
  expect_identical(randperm(df, lumashuf_stream("MT32", 9))$id, order)
  expect_identical(randperk(df, 3, lumashuf_stream("MT32", 9))$id[1:3],
                   randperk(1:30, 3, lumashuf_stream("MT32", 9))[1:3])
})

test_that("refusals name their cause and leave the values and the stream as they were", {
  refusals <- list(
    list(call = quote(randperk(words, 0, s)), status = 0x1D804),
    list(call = quote(randperk(words, 31, s)), status = 0x1D804),
    list(call = quote(randperk(words, -1, s)), says = "k -1 is below 0"),
    list(call = quote(randperk(words, 2.5, s)), says = "not a whole number"),
    list(call = quote(randperk(words, NA, s)), says = "k is NA"),
    list(call = quote(randperm(words, "MT32")), says = "not a lumashuf stream"),
    list(call = quote(randperm(sum, s)), says = "not a function"),
    list(call = quote(randperm(data.frame(a = 1), s, "b")), says = "unknown column"))
  for (r in refusals) {
    s <- lumashuf_stream("MT32", 1)
    kept <- words
    e <- lumashuf_error_of(eval(r$call))
    expect_s3_class(e, "lumashuf_error")
    if (!is.null(r$status)) expect_identical(e$status, r$status, label = deparse(r$call))
    if (!is.null(r$says)) expect_match(conditionMessage(e), r$says, fixed = TRUE, label = deparse(r$call))
    expect_identical(words, kept)
    expect_match(format(s), ": 0 native words on", fixed = TRUE)
  }
})

test_that("a published SYSRANDOM, negative as printed, repeats the routines' stream", {
  for (case in list(list(method = "MT32", seed = -1294967296), list(method = "MT64", seed = -5),
                    list(method = "FRY2X32", seed = "-7"))) {
    shown <- lumahost(routine_stream(case$method, case$seed), "randperm", "--show-vars", 1:10)
    s <- lumashuf_stream(case$method, case$seed)
    expect_identical(paste(randperm(1:10, s), collapse = " "), shown[1], label = case$method)
    end <- as.numeric(sub("SYSRANEND= *", "", grep("SYSRANEND", shown, value = TRUE)))
    expect_identical(stream_info(lumashuf_stream(case$method, case$seed))$end_value, end)
  }
})
