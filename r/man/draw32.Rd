\name{draw32}
\alias{draw32}
\alias{draw64}
\alias{runif_stream}
\title{Words and uniforms drawn from a stream}
\description{
The method's 32-bit and 64-bit words, and its uniforms by any conversion
slot, exactly as \command{lumahost draw --slot} prints them, filled through
the library's bulk forms.
}
\usage{
draw32(s, n)
draw64(s, n)
runif_stream(s, n, slot = "uniform")
}
\arguments{
\item{s}{a stream (\code{\link{lumashuf_stream}}).}
\item{n}{how many values: a whole number from 0.}
\item{slot}{\code{"uniform"}, the stream's own uniform in (0, 1), the one
RANDPERM and RANDPERK draw (the method's \code{uniform_native} where it has
one); \code{"descriptor_uniform"}, the descriptor's default; or a
conversion slot by its name: \code{uniform_native}, \code{uniform_scaled},
the \code{u32_*} family for methods with 32-bit output (\code{open_reject},
\code{open_mid}, \code{open_closed}, \code{closed_open}, \code{closed}), the
\code{u53_*} and \code{u64_*} families (\code{open_odd} for
\code{open_mid}) and \code{uniform_full} for methods with 64-bit output.}
}
\value{
\code{draw32}: a numeric vector of the 32-bit words, as exact whole
numbers (methods with 64-bit output give the high half of each word).
\code{draw64}: a character vector of the 64-bit words in decimal digits
(methods with 32-bit output join two words, the first in the high half).
\code{runif_stream}: a numeric vector of uniforms.
}
\examples{
s <- lumashuf_stream("MT32", 5489)
draw32(s, 3)
draw64(s, 2)
runif_stream(s, 3)
runif_stream(lumashuf_stream("MT64", 1), 3, "u53_closed_open")
}
