# At load R's generator interface learns of lumashuf's, and R's own generator
# is put back as it was: a .Random.seed that names a lumashuf stream
# (lumashuf_seeds(), in a future's worker) then makes R's generator that
# stream. At unload R's own generator is given back.

.onLoad <- function(libname, pkgname) {
  saved <- current_r_generator()
  .Call(C_generator_arm)
  on.exit(.Call(C_generator_settle))
  RNGkind("user-supplied")
  put_r_generator(saved)
}

.onUnload <- function(libpath) {
  if (RNGkind()[1] == "user-supplied") {
    if (is.null(.lumashuf$saved)) RNGkind("default") else restore_r_generator()
  }
  library.dynam.unload("lumashuf", libpath)
}
