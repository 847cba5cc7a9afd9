\name{lumashuf_methods}
\alias{lumashuf_methods}
\title{The library's methods}
\description{
Every method once, with what its record says of it, as
\command{lumahost methods} lists them.
}
\usage{lumashuf_methods()}
\value{
A data frame, one row a method: \code{name} (canonical), \code{aliases}
(the other names, comma-separated), \code{description}, \code{seed_bits}
(64, 32, 31, or 0 for none), \code{max_seed} and \code{max_key} (decimal
texts), \code{deterministic} (a seed repeats its sequence; not RDRAND),
\code{available} (this processor runs it), \code{key_limit} (the largest
key a stream takes), \code{counter_bits} (the low bits of a counter that
reach the state), \code{draws_can_fail}, \code{can_advance},
\code{generator_refusal} (why R's generator cannot draw from its
uniforms; empty when it can), \code{children_refusal} (why it gives no children; empty
when it does) and \code{not_for_new_work} (why not, and what instead;
empty when it is for new work).
}
\examples{
m <- lumashuf_methods()
m[, c("name", "aliases", "seed_bits")]
}
