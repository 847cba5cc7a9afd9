\name{shuffle_table}
\alias{shuffle_table}
\title{A data frame's chosen columns permuted row by row}
\description{
Permutes the cells of each row of a data frame among its chosen columns,
as the table shuffle (\code{\link{shuffle_csv}}) permutes a CSV row's
cells: one RANDPERM (or RANDPERK of \code{k}) a row over the columns in
the order named, the rows one after the other from the stream.
}
\usage{shuffle_table(df, columns, s, k = NULL)}
\arguments{
\item{df}{a data frame.}
\item{columns}{the names of the columns whose cells change places, in the
order they are permuted; of one class (factors with the same levels).}
\item{s}{a stream; it moves on by one uniform for each cell permuted (or
\code{k} a row).}
\item{k}{\code{NULL} for RANDPERM; else RANDPERK of \code{k}.}
}
\value{\code{df} with the cells moved; \code{df} itself is left as it was.}
\examples{
arms <- data.frame(id = 1:3, slot1 = "A", slot2 = "B", slot3 = "C")
shuffle_table(arms, c("slot1", "slot2", "slot3"), lumashuf_stream("MT32", 20261223))
}
