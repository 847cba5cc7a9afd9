\name{lumashuf-package}
\alias{lumashuf-package}
\alias{lumashuf}
\alias{lumashuf_error}
\docType{package}
\title{lumashuf's random streams, RANDPERM and RANDPERK, and parallel streams in R}
\description{
Every generator method of the lumashuf random-number library as
streams with seed, key and counter (\code{\link{lumashuf_stream}}), each
giving exactly the sequence \command{lumahost draw}, the C++ package and the
Python package give for the same method, seed, key and counter; any of them
as R's own generator (\code{\link{use_lumashuf}}); the permutations of CALL
RANDPERM and CALL RANDPERK over R's values (\code{\link{randperm}}), a data
frame's rows and a CSV table's rows (\code{\link{shuffle_csv}},
\code{\link{shuffle_table}}); and child streams for work split over
\pkg{future} workers (\code{\link{lumashuf_seeds}}).

The package is a thin layer over the installed C++ package: every draw,
permutation and shuffle is the C++ package's own code.
}
\section{Errors}{
Every refusal is an R error condition of class
\code{c("lumashuf_error", "error", "condition")}: its \code{message} is the
library's text, its \code{status} the library's 32-bit status code (a
number; \code{NA} for refusals that are not one of the library's statuses,
such as a count below 0 or a file that cannot be opened), its \code{call}
the function called. What is refused is refused before anything moves:
the values given are left as they were.
}
\examples{
s <- lumashuf_stream("MT32", 5489)
draw32(s, 3)
tryCatch(draw32(s, -1), lumashuf_error = function(e) conditionMessage(e))
}
\keyword{package}
