# RANDPERM and RANDPERK over R's values: the places in the order the C++
# package's loop leaves them, applied to a vector or to a data frame's rows.

randperm <- function(x, s, columns = names(x)) permuted(x, NULL, s, columns)

randperk <- function(x, k, s, columns = names(x)) permuted(x, k, s, columns)

permuted <- function(x, k, s, columns) {
  if (is.data.frame(x)) {
    chosen <- chosen_columns(x, columns)
    order <- .Call(C_permutation, s, nrow(x), k)
    x[chosen] <- lapply(x[chosen], function(column) column[order])
    return(x)
  }
  if (!is.atomic(x) && !is.list(x))
    stop_lumashuf(sprintf("%s permutes a vector, a factor or a data frame's rows, not a %s",
                          if (is.null(k)) "randperm" else "randperk", class(x)[1]))
  x[.Call(C_permutation, s, length(x), k)]
}

chosen_columns <- function(x, columns) {
  if (!is.character(columns) || anyNA(columns) || length(columns) == 0)
    stop_lumashuf("columns names one or more of the data frame's columns")
  unknown <- setdiff(columns, names(x))
  if (length(unknown))
    stop_lumashuf(sprintf("unknown column: %s", paste(dQuote(unknown, FALSE), collapse = ", ")))
  if (anyDuplicated(columns))
    stop_lumashuf(sprintf("column named twice: %s", dQuote(columns[anyDuplicated(columns)], FALSE)))
  columns
}
