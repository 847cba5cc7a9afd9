"""lumashuf's random numbers for Python.

Every method of the lumashuf library as a numpy bit generator, and CALL
RANDPERM's and CALL RANDPERK's permutations of numpy arrays and lists,
exactly as the module's routines make them::

    import numpy as np, lumashuf
    bg = lumashuf.BitGenerator("MT32", seed=5489)
    rng = np.random.Generator(bg)
    x = np.arange(1.0, 11.0)
    lumashuf.randperm(x, lumashuf.BitGenerator("MTHYBRID", seed=12345))

Bad input raises: lumashuf.Error (a ValueError) for what the library
refuses, with its message; lumashuf.UnavailableError (also a RuntimeError)
for a method this processor cannot run; TypeError for values that cannot be
permuted in place.
"""
from ._lumashuf import (ChildrenBy, Error, MethodInfo, UnavailableError, default_method,
                        find_method, methods)
from .bit_generator import BitGenerator
from .permute import randperk, randperm

__all__ = ["BitGenerator", "ChildrenBy", "Error", "MethodInfo", "UnavailableError",
           "default_method", "find_method", "methods", "randperk", "randperm"]
__version__ = "1.0.0"
