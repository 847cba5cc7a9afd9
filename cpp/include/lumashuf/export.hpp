// What the lumashuf library exports: its objects are built with hidden
// symbols, so that only the public classes and functions are seen from
// outside, whichever library (shared or static) a program links.
#pragma once

#if defined(__GNUC__)
#define LUMASHUF_API __attribute__((visibility("default")))
#else
#define LUMASHUF_API
#endif
