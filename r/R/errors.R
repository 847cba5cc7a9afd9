# The package's errors: conditions of class lumashuf_error, with the
# library's status where the refusal is one (NA otherwise).

stop_lumashuf <- function(message, status = NA_real_) {
  stop(structure(class = c("lumashuf_error", "error", "condition"),
                 list(message = message, call = sys.call(-1), status = status)))
}

# The call of the function whose .Call the compiled code is running, for
# the conditions it raises: the frame below this one.
call_of_caller <- function() sys.call(-1)
