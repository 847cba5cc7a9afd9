# The row-wise table shuffle: a CSV file through the C++ package's one
# implementation, and a data frame's chosen columns row by row, as it
# permutes a row's chosen cells.

shuffle_csv <- function(source, dest, columns, seed = 0, method = "", k = NULL,
                        text_columns = FALSE) {
  if (is.character(columns) && length(columns) > 1)
    stop_lumashuf("columns is one CSV record of names, as one text: \"a,b,c\"")
  report <- .Call(C_table_shuffle_csv, path.expand(source), path.expand(dest), columns, seed,
                  method, k, text_columns)
  invisible(report)
}

shuffle_table <- function(df, columns, s, k = NULL) {
  if (!is.data.frame(df)) stop_lumashuf("shuffle_table permutes the rows of a data frame")
  chosen <- chosen_columns(df, columns)
  cells <- df[chosen]
  kinds <- vapply(cells, function(column) paste(class(column), collapse = "/"), "")
  if (length(unique(kinds)) > 1)
    stop_lumashuf(sprintf(
      "columns of different classes cannot change places: %s",
      paste(sprintf("%s (%s)", chosen, kinds), collapse = ", ")))
  if (is.factor(cells[[1]]) &&
      !all(vapply(cells, function(column) identical(levels(column), levels(cells[[1]])), NA)))
    stop_lumashuf("factor columns change places only with the same levels")
  places <- .Call(C_row_permutations, s, nrow(df), length(chosen), k)
  for (to in seq_along(chosen)) {
    column <- cells[[to]]
    for (from in seq_along(chosen)) {
      rows <- places[, to] == from
      column[rows] <- cells[[from]][rows]
    }
    df[[chosen[to]]] <- column
  }
  df
}
