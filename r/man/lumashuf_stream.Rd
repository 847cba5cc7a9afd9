\name{lumashuf_stream}
\alias{lumashuf_stream}
\alias{format.lumashuf_stream}
\alias{print.lumashuf_stream}
\title{A random stream of one method}
\description{
A stream couples one of the library's methods with its state, a seed, a
key and a counter. It gives exactly the sequence \command{lumahost draw},
the C++ package (\code{lumashuf::Stream}) and the Python package give for
the same method, seed, key and counter.
}
\usage{
lumashuf_stream(method = "", seed = 0, key = 0, counter = 0)
\method{format}{lumashuf_stream}(x, ...)
\method{print}{lumashuf_stream}(x, ...)
}
\arguments{
\item{method}{any name or alias \code{\link{lumashuf_methods}} lists, in any
case; \code{""} for the method the setting \code{OSENV.ZOV_RNG_METHOD} names
(the environment variable \code{ZOV_RNG_METHOD}), else the library's
default (MTHYBRID). Also a state \code{\link{state}} gave, or a seed
\code{\link{lumashuf_seeds}} made: the stream they hold.}
\item{seed}{0 for an automatic seed; a whole number up to \eqn{2^{53}}, or
a decimal text up to \eqn{2^{64} - 1}. A negative seed is a SYSRANDOM as
RANDPERM publishes it (\code{"\%20lld"}): the routines' stream of that seed.}
\item{key, counter}{0 changes nothing; another key or counter selects
another sequence of the same seed, for the methods that take them (see
\code{key_limit} and \code{counter_bits} in \code{\link{lumashuf_methods}}).
Whole numbers up to \eqn{2^{53}} or decimal texts.}
\item{x}{a stream.}
\item{...}{not used.}
}
\details{
A stream is an external pointer with the class \code{lumashuf_stream}: a
reference, so that a copy of the R object (\code{t <- s}) is the same
stream, and a draw from either moves both. Beside the pointer it keeps
the bytes of the whole stream (\code{\link{state}}), refreshed at every
call that moves it, so that a stream that R serialises
(\code{saveRDS}, a \pkg{future}'s globals) and reads back goes on from
where it stood, with the count of children it has given.

\code{print} and \code{format} name the method, the seed in use (what
SYSRANDOM publishes; the automatic seed when 0 was given), the key and
counter, whether the stream is a child, how many children it has given, and
how many native words it stands from its start (32-bit words for the
methods whose output is 32 bits wide, 64-bit words for the others).
}
\value{A stream (\code{lumashuf_stream} and \code{format} a text).}
\seealso{\code{\link{draw32}}, \code{\link{advance}}, \code{\link{state}},
\code{\link{children}}, \code{\link{use_lumashuf}}.}
\examples{
s <- lumashuf_stream("FRY4X64", seed = 42, key = 7)
s
runif_stream(s, 3)
s
lumashuf_stream("MT32", -1294967296)  # a published SYSRANDOM: seed 3000000000
}
