#!/usr/bin/python3
"""Writes hxnr/jump_polynomials.h: the characteristic polynomial of every
recurrence that hxnradvance jumps by polynomial arithmetic over GF(2).

Each recurrence is written out below from its published definition (the
same constants as the engines under hxnr/engines/), run from one start, and
one bit of every word it writes is fed to the Berlekamp-Massey algorithm,
which gives the shortest linear recurrence of that bit sequence. For these
generators the characteristic polynomial is irreducible, so the shortest
recurrence of any nonzero bit sequence has it as its polynomial; the script
checks that the degree is the expected one and that the polynomial also
annihilates the sequence of another bit from another start. The unit test
tests/unit/jump_polynomials_test.cpp recomputes the polynomials from the
library's own draws and compares them with this file.

Usage: scripts/jump_polynomials.py [OUTPUT]   (default hxnr/jump_polynomials.h)
"""
import os
import sys

M32 = (1 << 32) - 1
M64 = (1 << 64) - 1


def twister_words(width, n, m, matrix, upper_bits, seed_multiplier, seed_shift):
    """The words a Mersenne Twister writes after its seed vector, x[n], x[n + 1], ..."""
    mask = (1 << width) - 1
    upper = mask ^ ((1 << (width - upper_bits)) - 1)

    def run(seed):
        x = [seed & mask]
        for k in range(1, n):
            x.append((seed_multiplier * (x[k - 1] ^ (x[k - 1] >> seed_shift)) + k) & mask)
        j = 0
        while True:
            y = (x[j] & upper) | (x[j + 1] & (mask ^ upper))
            word = x[j + m] ^ (y >> 1) ^ (matrix if y & 1 else 0)
            x.append(word)
            j += 1
            yield word
    return run


# MT19937 and MT19937-64 with their 2002 reference seedings.
mt19937_words = twister_words(32, 624, 397, 0x9908B0DF, 1, 1812433253, 30)
mt19937_64_words = twister_words(64, 312, 156, 0xB5026F5AA96619E9, 33, 6364136223846793005, 62)


def xorshift64_words(seed):
    """The successive states of xorshift64 (shifts 12, 25, 27)."""
    x = seed & M64
    while True:
        x ^= x >> 12
        x ^= (x << 25) & M64
        x ^= x >> 27
        yield x


def xorshift_star_words(words, a, b, c):
    """The words xorshift1024* and xorshift4096* write, from a filled array."""
    def run(seed):
        s = [(seed * 0x9E3779B97F4A7C15 + i) & M64 or 1 for i in range(words)]
        p = 0
        while True:
            first = s[p]
            p = (p + 1) % words
            second = s[p]
            second ^= (second << a) & M64
            s[p] = first ^ (first >> c) ^ second ^ (second >> b)
            yield s[p]
    return run


def xorgens_words(seed):
    """The words the xorshift part of xorgens (r = 64, s = 53) writes."""
    x = [((seed + i) * 0x9E3779B97F4A7C15) & M64 or 1 for i in range(64)]
    i = 63
    while True:
        i = (i + 1) & 63
        t = x[i]
        t ^= (t << 33) & M64
        t ^= t >> 26
        u = x[(i + 11) & 63]
        u ^= (u << 27) & M64
        u ^= u >> 29
        x[i] = t ^ u
        yield x[i]


def bits_of(words, bit, count):
    out = []
    for w in words:
        out.append((w >> bit) & 1)
        if len(out) == count:
            return out


def berlekamp_massey(bits):
    """The connection polynomial C (bit i = c_i, c_0 = 1) and the length L
    of the shortest recurrence s_n = c_1 s_(n-1) + ... + c_L s_(n-L)."""
    c, b, length, shift, window = 1, 1, 0, 1, 0
    for n, s in enumerate(bits):
        window = (window << 1) | s  # bit i is s_(n-i)
        if (c & window).bit_count() & 1 == 0:
            shift += 1
        elif 2 * length <= n:
            c, b = c ^ (b << shift), c
            length = n + 1 - length
            shift = 1
        else:
            c ^= b << shift
            shift += 1
    return c, length


def characteristic(words_of, degree):
    c, length = berlekamp_massey(bits_of(words_of(5489), 0, 2 * degree + 64))
    if length != degree:
        sys.exit(f"shortest recurrence of length {length}, expected {degree}")
    # P(z) = z^L C(1/z): the coefficient of z^i is c_(L-i).
    p = 0
    for i in range(degree + 1):
        if (c >> (degree - i)) & 1:
            p |= 1 << i
    # Another start, another bit: sum over i of p_i s_(j+i) vanishes for all j.
    other = bits_of(words_of(0x243F6A88), 7, 3 * degree)
    window = 0
    for i in range(degree + 1):
        window |= other[i] << i
    for j in range(degree + 1, len(other)):
        if (p & window).bit_count() & 1:
            sys.exit("the polynomial does not annihilate another sequence")
        window = (window >> 1) | (other[j] << degree)
    return p


POLYNOMIALS = [
    ("kMt19937", "MT19937, the 32-bit Mersenne Twister: one step writes one vector word",
     mt19937_words, 19937),
    ("kMt19937_64", "MT19937-64, the 64-bit Mersenne Twister: one step writes one vector word",
     mt19937_64_words, 19937),
    ("kXorshift64", "xorshift64 with shifts 12, 25, 27: one step is one state",
     xorshift64_words, 64),
    ("kXorshift1024", "xorshift1024 with shifts 31, 11, 30: one step writes one array word",
     xorshift_star_words(16, 31, 11, 30), 1024),
    ("kXorshift4096", "xorshift4096 with shifts 25, 3, 49: one step writes one array word",
     xorshift_star_words(64, 25, 3, 49), 4096),
    ("kXorgens4096", "the xorshift recurrence of xorgens (r = 64, s = 53, shifts 33, 26, 27, 29)",
     xorgens_words, 4096),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "hxnr", "jump_polynomials.h")
    lines = [
        "// The characteristic polynomials of the recurrences that hxnradvance jumps",
        "// over GF(2): bit i of word i / 64 (bit i % 64) is the coefficient of z^i.",
        "// Written by scripts/jump_polynomials.py from the recurrences' definitions",
        "// (Berlekamp-Massey on one output bit); run it again rather than edit this.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace hxnr::jump_polynomials {",
    ]
    for name, what, words_of, degree in POLYNOMIALS:
        p = characteristic(words_of, degree)
        count = degree // 64 + 1
        words = [(p >> (64 * i)) & M64 for i in range(count)]
        lines.append("")
        lines.append(f"// {what}.")
        lines.append(f"inline constexpr int {name}Degree = {degree};")
        lines.append(f"inline constexpr uint64_t {name}[{count}] = {{")
        for i in range(0, count, 4):
            lines.append("    " + " ".join(f"0x{w:016X}u," for w in words[i:i + 4]))
        lines.append("};")
    lines.append("")
    lines.append("}  // namespace hxnr::jump_polynomials")
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
