# Streams: a method with its state, seed, key and counter, and their draws.

lumashuf_stream <- function(method = "", seed = 0, key = 0, counter = 0) {
  .Call(C_stream_new, method, seed, key, counter)
}

draw32 <- function(s, n) .Call(C_stream_draw32, s, n)

draw64 <- function(s, n) .Call(C_stream_draw64, s, n)

runif_stream <- function(s, n, slot = "uniform") .Call(C_stream_uniforms, s, n, slot)

advance <- function(s, n) invisible(.Call(C_stream_advance, s, n))

lumashuf_methods <- function() {
  as.data.frame(.Call(C_method_table), stringsAsFactors = FALSE)
}

format.lumashuf_stream <- function(x, ...) {
  i <- .Call(C_stream_info, x)
  sprintf("<lumashuf_stream> %s, seed %s, key %s, counter %s: %s%s native words on",
          i$method, i$seed, i$key, i$counter, if (i$exact) "" else "at least ", i$words)
}

print.lumashuf_stream <- function(x, ...) {
  cat(format(x), "\n", sep = "")
  invisible(x)
}
