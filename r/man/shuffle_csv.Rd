\name{shuffle_csv}
\alias{shuffle_csv}
\title{The row-wise shuffle of a CSV file}
\description{
Writes to \code{dest} the CSV table \code{source} with the columns named
by \code{columns} permuted within each row by one RANDPERM (or RANDPERK)
a row, every other byte written back as it was: byte for byte the file
\command{lumahost --set OSENV.ZOV_RNG_METHOD=method shuffle --seed seed
--columns columns source} writes, through the C++ package's one
implementation of the table shuffle.
}
\usage{
shuffle_csv(source, dest, columns, seed = 0, method = "", k = NULL,
            text_columns = FALSE)
}
\arguments{
\item{source}{the table's file: a header row, then rows of the header's
width, CSV with quoted cells, line breaks inside them, CRLF or LF, a
byte-order mark.}
\item{dest}{the file to write; written to a temporary file beside it that
is renamed to it when complete (a link is followed, its target's mode
kept). It may be \code{source}.}
\item{columns}{one CSV record of names, as one text: \code{"a,b"} or
\code{'"a, b",c'}; the cells are permuted in the order named.}
\item{seed}{the stream's seed, as \code{\link{lumashuf_stream}} takes it
(0: automatic; a negative one a published SYSRANDOM).}
\item{method}{the method, \code{""} for the setting's or the default.}
\item{k}{\code{NULL} for RANDPERM; else RANDPERK of \code{k} into the first
\code{k} named columns.}
\item{text_columns}{\code{TRUE}: every named column passes as texts;
otherwise a column passes as numbers when all its cells are numbers, and
numbers and texts cannot change places.}
}
\details{
A bad table, unknown or repeated columns, a \code{k} out of range or
numbers and texts among the columns are refused before \code{dest}
changes, with a \code{lumashuf_error}; so is a file that cannot be read or
written.
}
\value{Invisibly, a list: \code{destination}, \code{method} (canonical),
\code{seed} (the seed in use, as a decimal text: what SYSRANDOM
publishes) and \code{rows} (the rows permuted).}
\examples{
source <- tempfile(fileext = ".csv")
writeLines(c("id,slot1,slot2,slot3,slot4", "1,A,B,C,D", "2,A,B,C,D"), source)
dest <- tempfile(fileext = ".csv")
shuffle_csv(source, dest, "slot1,slot2,slot3,slot4", seed = 20261223, method = "MT32")
readLines(dest)
}
