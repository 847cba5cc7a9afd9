\name{use_lumashuf}
\alias{use_lumashuf}
\alias{restore_r_generator}
\title{A stream as R's own generator}
\description{
\code{use_lumashuf} registers a stream as R's user-supplied generator
(\code{RNGkind("user-supplied")}, \link[base]{Random.user}), so that
\code{runif}, \code{sample}, \code{rnorm}, \code{rbinom} and every package
that calls R's generator draw from it. \code{restore_r_generator} gives R
its own generator back as it was before the first \code{use_lumashuf}.
}
\usage{
use_lumashuf(method = "", seed = 0, key = 0, counter = 0)
restore_r_generator()
}
\arguments{
\item{method}{a method's name, as \code{\link{lumashuf_stream}} takes it;
or a stream (R's generator goes on from a copy of it, where it stands); or
a seed of \code{\link{lumashuf_seeds}}.}
\item{seed, key, counter}{as \code{\link{lumashuf_stream}} takes them.}
}
\details{
R asks a user-supplied generator only for doubles in (0, 1): R's draws
are the stream's uniform, the one RANDPERM and RANDPERK draw and
\code{runif_stream(s, n)} gives (for MT32 \code{x * c} with \code{c} just
below \eqn{2^{-32}}; for the 64-bit methods their 64-bit words, rejecting 0
and the words that round to 1). R builds everything else from those:
\code{sample} under \code{"Rejection"} takes 16 bits from each of its
uniforms, \code{rnorm} under \code{"Inversion"} two uniforms a variate.

\code{set.seed(n)} gives the stream of seed \code{n} of the registered
method, with the registered key and counter: R scrambles the seed with 50
rounds of \eqn{69069 x + 1} before it hands it to the generator, and
lumashuf undoes them, so that \code{set.seed(5)} is the stream
\code{lumashuf_stream(method, 5)} and a negative \code{n} is a SYSRANDOM as
published. \code{set.seed(0)} asks for an automatic seed (the library's
meaning of 0) and warns with the seed in use.

\code{.Random.seed} holds the stream's whole working state (R keeps at
most 625 words there; MT64's working state is 626, of which the last is
unused and stays with the stream), so that saving and restoring it
resumes the sequence exactly. It does not say the method: a saved
\code{.Random.seed} is drawn with the method \code{use_lumashuf}
registered, so restore it under the same method. Words that give no
number (a dead state put there by hand) are refused at the next draw with
a \code{lumashuf_error}. A \code{.Random.seed} that
\code{\link{lumashuf_seeds}} made names its stream: R's generator becomes
that stream at its next draw. For the stream as a whole (its seed, key,
counter and children given) keep the stream and its \code{\link{state}}.

Methods whose record says R's generator cannot draw from their uniforms
(\code{generator_refusal} in \code{\link{lumashuf_methods}}: SUBKEY32 and
SUBKEY64, arithmetic sequences on which R's rejection sampling would
never end) are refused with that reason. RDRAND's draws are
checked: when the processor gives no number the draw is an error.

At load the package makes R's generator interface know of it and puts
R's own generator back exactly as it was, so that a \code{.Random.seed} of
\code{lumashuf_seeds} takes effect in a session that has only loaded the
package. Only one package's user-supplied generator can be R's in a
session.
}
\value{\code{use_lumashuf}: the method's name, invisibly.
\code{restore_r_generator}: \code{TRUE} when there was a generator to give
back, invisibly.}
\examples{
use_lumashuf("MT32", 5489)
runif(3)          # lumahost draw --method MT32 --seed 5489 --slot uniform --count 3
set.seed(5489)
runif(3)
saved <- .Random.seed
x <- rnorm(2)
.Random.seed <- saved
identical(rnorm(2), x)
restore_r_generator()
RNGkind()
}
