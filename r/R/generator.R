# A stream as R's own generator: registered through R's interface for a
# user-supplied generator, and R's own generator given back.

.lumashuf <- new.env(parent = emptyenv())

use_lumashuf <- function(method = "", seed = 0, key = 0, counter = 0) {
  saved <- if (is.null(.lumashuf$saved)) current_r_generator()
  .Call(C_generator_use, method, seed, key, counter)
  on.exit(.Call(C_generator_settle))
  RNGkind("user-supplied")
  if (!is.null(saved)) .lumashuf$saved <- saved
  invisible(.Call(C_generator_method))
}

restore_r_generator <- function() {
  saved <- .lumashuf$saved
  if (is.null(saved)) return(invisible(FALSE))
  .Call(C_generator_release)
  put_r_generator(saved)
  .lumashuf$saved <- NULL
  invisible(TRUE)
}

current_r_generator <- function() {
  env <- globalenv()
  list(kind = RNGkind(),
       seed = if (exists(".Random.seed", envir = env, inherits = FALSE))
         get(".Random.seed", envir = env, inherits = FALSE))
}

# The kinds travel in .Random.seed's first word; without a seed they are
# set by name and the seed left for R to make.
put_r_generator <- function(saved) {
  env <- globalenv()
  if (!is.null(saved$seed)) {
    assign(".Random.seed", saved$seed, envir = env)
  } else {
    quiet_rngkind(saved$kind)
    if (exists(".Random.seed", envir = env, inherits = FALSE))
      rm(".Random.seed", envir = env)
  }
}

quiet_rngkind <- function(kind) {
  withCallingHandlers(RNGkind(kind[1], kind[2], kind[3]), warning = function(w) {
    if (grepl("Rounding", conditionMessage(w), fixed = TRUE)) invokeRestart("muffleWarning")
  })
}

lumashuf_seeds <- function(s, n) {
  .Call(C_generator_seeds, s, n, kind_code())
}

# .Random.seed's first word: the user-supplied generator under the session's
# kinds of normal variates and of sampling, as R codes them.
kind_code <- function() {
  kind <- RNGkind()
  normal <- match(kind[2], c("Buggy Kinderman-Ramage", "Ahrens-Dieter", "Box-Muller",
                             "user-supplied", "Inversion", "Kinderman-Ramage")) - 1L
  sample <- match(kind[3], c("Rounding", "Rejection")) - 1L
  5L + 100L * normal + 10000L * sample
}
