# Streams: a method with its state, seed, key and counter, and their draws.

lumashuf_stream <- function(method = "", seed = 0, key = 0, counter = 0) {
  if (inherits(method, "lumashuf_state")) return(.Call(C_stream_restore, NULL, method))
  if (is.integer(method) && length(method) > 1) return(.Call(C_generator_named_stream, method))
  .Call(C_stream_new, method, seed, key, counter)
}

draw32 <- function(s, n) .Call(C_stream_draw32, s, n)

draw64 <- function(s, n) .Call(C_stream_draw64, s, n)

runif_stream <- function(s, n, slot = "uniform") .Call(C_stream_uniforms, s, n, slot)

advance <- function(s, n) invisible(.Call(C_stream_advance, s, n))

state <- function(s) .Call(C_stream_state, s)

restore <- function(s, st) invisible(.Call(C_stream_restore, s, st))

children <- function(s, n) .Call(C_stream_children, s, n)

lumashuf_methods <- function() {
  as.data.frame(.Call(C_method_table), stringsAsFactors = FALSE)
}

stream_info <- function(s) .Call(C_stream_info, s)

format.lumashuf_stream <- function(x, ...) {
  i <- stream_info(x)
  paste0(sprintf("<lumashuf_stream> %s, seed %s, key %s, counter %s", i$method, i$seed, i$key,
                 i$counter),
         if (i$child != "0") sprintf(", child %s", i$child),
         if (i$children_given != "0") sprintf(", %s children given", i$children_given),
         sprintf(": %s%s native words on", if (i$exact) "" else "at least ", i$words))
}

print.lumashuf_stream <- function(x, ...) {
  cat(format(x), "\n", sep = "")
  invisible(x)
}

print.lumashuf_state <- function(x, ...) {
  cat(sprintf("<lumashuf_state> a %s stream, %s native words on (%d bytes)\n",
              attr(x, "method"), attr(x, "words"), length(x)))
  invisible(x)
}
