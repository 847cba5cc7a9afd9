\name{stream_info}
\alias{stream_info}
\title{What a stream is and where it stands}
\description{
The stream's method, the seed in use (what SYSRANDOM publishes), key and
counter, its end value (what SYSRANEND publishes), its child number and the
children it has given, and the native words from its start to where it
stands.
}
\usage{stream_info(s)}
\arguments{\item{s}{a stream.}}
\value{
A list: \code{method}; \code{seed}, \code{key}, \code{counter} (decimal
texts: 64-bit numbers); \code{end_value} (a number); \code{words} (a
decimal text) and \code{exact} (\code{FALSE} when the library found no
exact count and \code{words} is the fewest it can be); \code{child} (its
number as a child, \code{"0"} for none) and \code{children_given}.
}
\examples{
s <- lumashuf_stream("MT32", 20261223)
stream_info(s)$end_value   # 3409332588, as SYSRANEND publishes it
}
