# What the tests compare with: the lumahost command the environment variable
# LUMAHOST names (scripts/r_test.sh names the release build's). Without it
# the comparisons are skipped, unless LUMASHUF_REQUIRE_LUMAHOST is set.

lumahost_program <- function() {
  program <- Sys.getenv("LUMAHOST")
  if (!nzchar(program) || !file.exists(program)) {
    if (nzchar(Sys.getenv("LUMASHUF_REQUIRE_LUMAHOST")))
      stop("LUMAHOST names no program, and the comparisons with it are required")
    skip("LUMAHOST names no program")
  }
  program
}

# lumahost's standard output for its arguments, as lines; NULL when it fails.
lumahost <- function(...) {
  program <- lumahost_program()
  out <- suppressWarnings(system2(program, shQuote(c(...)), stdout = TRUE, stderr = FALSE))
  if (!is.null(attr(out, "status"))) return(NULL)
  out
}

# Every method that repeats its sequence for a seed (RDRAND does not).
repeating_methods <- function() {
  m <- lumashuf_methods()
  m$name[m$deterministic]
}

lumashuf_error_of <- function(expr) {
  tryCatch({ expr; NULL }, lumashuf_error = function(e) e)
}
