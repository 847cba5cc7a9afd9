// The standard library's Mersenne Twisters as oracles that continue from a
// given vector and position, set through their textual state (the words,
// then the index of the next word).
#pragma once

#include <cstddef>
#include <sstream>

namespace luma::test {

template <class StdTwister, class Word, size_t N, class Position>
StdTwister twister_from(const Word (&mt)[N], Position position) {
  std::stringstream text;
  for (Word w : mt) text << w << ' ';
  text << position;
  StdTwister e;
  text >> e;
  return e;
}

}  // namespace luma::test
