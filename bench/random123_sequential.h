// Random123's counter-based block functions driven as sequential
// generators, the peers of the Threefry methods: one block per counter
// value, its words handed out in turn, the counter stepped after the last.
#pragma once

#include <Random123/threefry.h>

#include <cstdint>

namespace luma::bench {

template <class Cbrng>
class Sequential {
 public:
  using Word = typename Cbrng::ctr_type::value_type;
  // A uniform random bit generator, for std::generate_canonical.
  using result_type = Word;
  static constexpr Word min() { return 0; }
  static constexpr Word max() { return static_cast<Word>(~Word{0}); }
  explicit Sequential(Word seed) {
    key_.fill(0);
    key_[0] = seed;
    counter_.fill(0);
  }
  Word operator()() {
    if (next_ == kWords) {
      block_ = cbrng_(counter_, key_);
      counter_.incr();
      next_ = 0;
    }
    return block_[next_++];
  }
  static Word call(void* self) { return (*static_cast<Sequential*>(self))(); }

 private:
  static constexpr unsigned kWords = Cbrng::ctr_type::static_size;
  Cbrng cbrng_;
  typename Cbrng::ctr_type counter_;
  typename Cbrng::key_type key_;
  typename Cbrng::ctr_type block_{};
  unsigned next_ = kWords;
};

}  // namespace luma::bench
