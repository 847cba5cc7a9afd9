\name{advance}
\alias{advance}
\title{Move a stream on without drawing}
\description{
Moves the stream \code{n} native words on, leaving exactly the state that
many draws would, by the library's jump (a few operations for the
counter-based and congruential methods, a polynomial jump for the linear
ones; XOR128 and MH3 step through every word, up to \eqn{2^{40}}).
}
\usage{advance(s, n)}
\arguments{
\item{s}{a stream.}
\item{n}{the native words: 32-bit words for the methods whose output is
32 bits wide, 64-bit words for the others. A whole number up to
\eqn{2^{53}}, or a decimal text up to \eqn{2^{64} - 1}.}
}
\value{The stream, invisibly.}
\examples{
s <- advance(lumashuf_stream("MT32", 7), 1e9)
draw32(s, 3)   # lumahost draw --method MT32 --seed 7 --slot next32 --count 3 --skip 1000000000
}
