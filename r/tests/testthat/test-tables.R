# shuffle_csv writes the bytes lumahost shuffle writes; shuffle_table moves
# a data frame's cells as the shuffle moves a row's.

arms <- function() {
  path <- file.path(Sys.getenv("LUMASHUF_SOURCE_DIR"), "examples", "arms.csv")
  if (!nzchar(Sys.getenv("LUMASHUF_SOURCE_DIR")) || !file.exists(path)) {
    path <- tempfile(fileext = ".csv")
    writeLines(c("id,slot1,slot2,slot3,slot4", sprintf("%d,A,B,C,D", 1:40)), path)
  }
  path
}

read_bytes <- function(path) readBin(path, "raw", file.info(path)$size)

tables <- list(
  list(name = "quoted", lines = c("id,\"name, full\",a,b", "1,\"Smith, J\",\"x,y\",\"two", "lines\"",
                                  "2,Ng,,\"\"\"q\"\"\""), columns = "\"name, full\",a,b",
       text_columns = TRUE),
  list(name = "numbers", lines = c("k,a,b,c", "1,1.5,2,3", "2,-4,5e3,6", "3,7,8,9"),
       columns = "a,b,c", text_columns = FALSE))

test_that("shuffle_csv writes lumahost shuffle's bytes", {
  source <- arms()
  for (method in c("MT32", "MTHYBRID", "FRY4X64", "XOR128")) {
    dest <- tempfile(fileext = ".csv")
    report <- shuffle_csv(source, dest, "slot1,slot2,slot3,slot4", seed = 20261223, method = method)
    shown <- lumahost("--set", paste0("OSENV.ZOV_RNG_METHOD=", method), "shuffle", "--seed",
                      20261223, "--columns", "slot1,slot2,slot3,slot4", source)
    expect_identical(readLines(dest), shown, label = method)
    expect_identical(report$seed, "20261223")
    expect_identical(report$method, method)
    unlink(dest)
  }
  for (t in tables) {
    source <- tempfile(fileext = ".csv")
    writeLines(t$lines, source)
    dest <- tempfile(fileext = ".csv")
    shuffle_csv(source, dest, t$columns, seed = 7, method = "MT64", k = 2,
                text_columns = t$text_columns)
    shown <- lumahost("--set", "OSENV.ZOV_RNG_METHOD=MT64", "shuffle", "--seed", 7, "--columns",
                      t$columns, "--k", 2, if (t$text_columns) "--text-columns", source)
    expect_identical(readLines(dest), shown, label = t$name)
  }
})

test_that("shuffle_csv refuses a bad table before the destination changes", {
  source <- tempfile(fileext = ".csv")
  writeLines(c("a,b", "1,x", "2,y"), source)
  dest <- tempfile(fileext = ".csv")
  writeLines("kept", dest)
  for (case in list(list(columns = "a,b", says = "cannot change places"),
                    list(columns = "a,c", says = "unknown column"),
                    list(columns = c("a", "b"), says = "one CSV record"))) {
    e <- lumashuf_error_of(shuffle_csv(source, dest, case$columns, seed = 1, method = "MT32"))
    expect_match(conditionMessage(e), case$says, fixed = TRUE)
    expect_identical(readLines(dest), "kept")
  }
  e <- lumashuf_error_of(shuffle_csv(tempfile(), dest, "a", seed = 1))
  expect_match(conditionMessage(e), "cannot open", fixed = TRUE)
})

test_that("shuffle_table moves a data frame's cells as shuffle_csv moves the file's", {
  df <- data.frame(id = 1:25, s1 = sprintf("A%02d", 1:25), s2 = sprintf("B%02d", 1:25),
                   s3 = sprintf("C%02d", 1:25), stringsAsFactors = FALSE)
  source <- tempfile(fileext = ".csv")
  write.csv(df, source, row.names = FALSE, quote = FALSE)
  for (k in list(NULL, 2)) {
    dest <- tempfile(fileext = ".csv")
    shuffle_csv(source, dest, "s3,s1,s2", seed = 99, method = "PCG64I", k = k)
    expected <- read.csv(dest, stringsAsFactors = FALSE)
    s <- lumashuf_stream("PCG64I", 99)
    expect_identical(shuffle_table(df, c("s3", "s1", "s2"), s, k = k), expected)
  }
  e <- lumashuf_error_of(shuffle_table(data.frame(a = 1:2, b = c("x", "y")), c("a", "b"),
                                       lumashuf_stream("MT32", 1)))
  expect_match(conditionMessage(e), "different classes", fixed = TRUE)
})
