// The package's compiled entries, registered with R: the .Call entries of
// the R functions, and R's interface for a user-supplied generator, which
// R looks up by name among the registered C routines.
#include <R.h>
#include <R_ext/Random.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

namespace lumashuf::r {
void hear_messages();  // the library's messages to R (glue.h)
}

extern "C" {

SEXP stream_new(SEXP, SEXP, SEXP, SEXP);
SEXP stream_info(SEXP);
SEXP stream_draw32(SEXP, SEXP);
SEXP stream_draw64(SEXP, SEXP);
SEXP stream_uniforms(SEXP, SEXP, SEXP);
SEXP stream_advance(SEXP, SEXP);
SEXP method_table();
SEXP permutation(SEXP, SEXP, SEXP);
SEXP row_permutations(SEXP, SEXP, SEXP, SEXP);
SEXP table_shuffle_csv(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP generator_use(SEXP, SEXP, SEXP, SEXP);
SEXP generator_arm();
SEXP generator_settle();
SEXP generator_release();
SEXP generator_method();
SEXP generator_seeds(SEXP, SEXP, SEXP);
SEXP generator_named_stream(SEXP);
SEXP stream_children(SEXP, SEXP);
SEXP stream_state(SEXP);
SEXP stream_restore(SEXP, SEXP);

// Through void (*)(), the one function type that stands for any.
#define ENTRY(name, arguments) \
  {#name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&name)), arguments}

static const R_CallMethodDef kCalls[] = {
    ENTRY(stream_new, 4),
    ENTRY(stream_info, 1),
    ENTRY(stream_draw32, 2),
    ENTRY(stream_draw64, 2),
    ENTRY(stream_uniforms, 3),
    ENTRY(stream_advance, 2),
    ENTRY(method_table, 0),
    ENTRY(permutation, 3),
    ENTRY(row_permutations, 4),
    ENTRY(table_shuffle_csv, 7),
    ENTRY(generator_use, 4),
    ENTRY(generator_arm, 0),
    ENTRY(generator_settle, 0),
    ENTRY(generator_release, 0),
    ENTRY(generator_method, 0),
    ENTRY(generator_seeds, 3),
    ENTRY(generator_named_stream, 1),
    ENTRY(stream_children, 2),
    ENTRY(stream_state, 1),
    ENTRY(stream_restore, 2),
    {nullptr, nullptr, 0},
};

// R reads no argument types of these: it calls them itself.
#define GENERATOR_ENTRY(name, arguments) \
  {#name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&name)), arguments, nullptr}
static const R_CMethodDef kGenerator[] = {
    GENERATOR_ENTRY(user_unif_rand, 0),
    GENERATOR_ENTRY(user_unif_init, 1),
    GENERATOR_ENTRY(user_unif_nseed, 0),
    GENERATOR_ENTRY(user_unif_seedloc, 0),
    {nullptr, nullptr, 0, nullptr},
};
#undef GENERATOR_ENTRY

#undef ENTRY

void R_init_lumashuf(DllInfo* dll) {
  lumashuf::r::hear_messages();
  R_registerRoutines(dll, kGenerator, kCalls, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  // Not R_forceSymbols: R looks user_unif_rand and its friends up by name
  // among the registered routines of every library that does not force
  // symbols.
}

}  // extern "C"
