\name{children}
\alias{children}
\alias{lumashuf_seeds}
\title{Child streams for parallel work}
\description{
\code{children} gives the next \code{n} children of a stream, numbered on
from those it gave before (the C++ package's \code{Stream::spawn}), as
streams. \code{lumashuf_seeds} gives the same children as values of
\code{.Random.seed}, for R's generator: what
\code{future.apply::future_lapply(..., future.seed = )} takes, so that
the \eqn{i}-th element draws from the \eqn{i}-th child through
\code{runif}, \code{sample}, \code{rnorm} and everything else that calls
R's generator.
}
\usage{
children(s, n)
lumashuf_seeds(s, n)
}
\arguments{
\item{s}{a stream: the parent of every task's stream.}
\item{n}{how many children.}
}
\details{
Children are independent of their parent and of each other, and the same
for the same parent: child \eqn{j} of a stream made with the same method,
seed, key and counter is always the same stream, however many workers
there are and whichever gets it. How they are made depends on the method,
as its record says (\code{\link{lumashuf_methods}}): the methods with
counters give child \eqn{j} the counter \code{counter + j}; XOR1024,
XOR4096 and XORGENS give it the sequence \eqn{2^{64} j} words on from the
seed; the other methods refuse, with the reason
(\code{children_refusal}).

The count of children given moves on with every call and survives
\code{\link{state}}, \code{\link{restore}} and R's serialisation, so that
neither the stream nor a copy of it made later hands a child out twice. A
child refuses to give children: its children would repeat its siblings'.
Give every task its child from one parent.

A value of \code{lumashuf_seeds} is an integer vector of 626 words, a
valid \code{.Random.seed} of R's user-supplied generator (with the
session's kinds of normal variates and of sampling): it names its child
(the parent's method, seed, key and counter, the child's number and a
check), and R's generator becomes that child at its next draw, in any R
session that has loaded lumashuf (a future's worker does with
\code{future.packages = "lumashuf"}). \code{lumashuf_stream(seed)} gives
the child as a stream. Methods whose record refuses R's generator
(\code{generator_refusal}) are refused here too.
}
\value{
\code{children}: a list of \code{n} streams. \code{lumashuf_seeds}: a list
of \code{n} integer vectors.
}
\examples{
s <- lumashuf_stream("FRY4X64", 20261223)
kids <- children(s, 2)
kids[[2]]
seeds <- lumashuf_seeds(s, 2)  # children 3 and 4
lumashuf_stream(seeds[[1]])
\dontrun{
library(future.apply)
future::plan(future::multisession, workers = 4)
means <- future_lapply(1:100, function(i) mean(rnorm(1000)),
                       future.seed = lumashuf_seeds(s, 100), future.packages = "lumashuf")
}
}
