\name{randperm}
\alias{randperm}
\alias{randperk}
\title{RANDPERM and RANDPERK over R's values}
\description{
\code{randperm} gives the values in the order CALL RANDPERM leaves them
with a stream in the same state; \code{randperk} puts a random selection
of \code{k} of them, in random order, in the first \code{k} places, as CALL
RANDPERK does, the others after them. The permutation is the C++
package's, the routines' own loop (a forward Fisher-Yates shuffle drawing
one uniform a value), so it is exactly \command{lumahost randperm}'s and
\command{lumahost randperk}'s for the same method and seed.
}
\usage{
randperm(x, s, columns = names(x))
randperk(x, k, s, columns = names(x))
}
\arguments{
\item{x}{a vector of numbers, integers, texts or logicals, a factor, a
list, or any other vector R indexes (dates, named vectors); or a data
frame, whose rows move.}
\item{k}{how many to choose: from 1 to the number of values (all of them
is RANDPERM).}
\item{s}{a stream; it moves on by one uniform for each value permuted (or
each of the \code{k} chosen).}
\item{columns}{for a data frame, the columns whose rows move together
(the others stay, and so do the row names).}
}
\value{
\code{x} permuted, with its attributes (a factor's levels, names moved
with their values). \code{x} itself is left as it was, also when the call
is refused.
}
\examples{
randperm(1:10, lumashuf_stream("MTHYBRID", 12345))
# lumahost --option rngseed=12345 randperm 1 2 3 4 5 6 7 8 9 10
randperk(c("A", "B", "C", "D", "E"), 2, lumashuf_stream("MT32", 7))
arms <- data.frame(id = 1:4, arm = c("A", "B", "A", "B"))
randperm(arms, lumashuf_stream("MT32", 1), columns = "arm")
}
