\name{state}
\alias{state}
\alias{restore}
\alias{print.lumashuf_state}
\title{The whole stream as bytes, and back}
\description{
\code{state} gives the whole stream as the C++ package saves it: the
method, the seed in use, key, counter, end value, the working state where
the stream stands, the count of children it has given and whether it is a
child, behind a checksum; \code{restore} puts a stream back where a state
says. \code{lumashuf_stream(st)} makes a new stream of the state.
}
\usage{
state(s)
restore(s, st)
\method{print}{lumashuf_state}(x, ...)
}
\arguments{
\item{s}{a stream.}
\item{st}{what \code{state} gave, for a stream of the same method.}
\item{x}{a state.}
\item{...}{not used.}
}
\details{
A state that was cut short, changed or made by anything else is refused
(the checksum finds accidents, not forgeries), as is a state of another
method than the stream's; the stream is then left as it was. The working
state is laid out as this machine lays it out.
}
\value{\code{state}: a raw vector of class \code{lumashuf_state}.
\code{restore}: the stream, invisibly.}
\examples{
s <- lumashuf_stream("MT32", 1)
st <- state(s)
a <- draw32(s, 3)
restore(s, st)
identical(draw32(s, 3), a)
}
