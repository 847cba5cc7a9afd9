/* Host records that the routines read and write in place: the routine
 * argument list, its entries and the text values behind them. The host owns
 * them; the layouts are fixed by the host and checked here. */
#ifndef LUMASHUF_HOST_RECORDS_H
#define LUMASHUF_HOST_RECORDS_H

#include <stdint.h>

#include "interface/host_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kind byte bits. */
#define HOST_KIND_MASK 0x3B
#define HOST_KIND_NUMERIC1 0x01
#define HOST_KIND_FIXED_TEXT 0x02
#define HOST_KIND_REFUSED 0x04
#define HOST_KIND_VARYING_TEXT 0x08
#define HOST_KIND_NUMERIC16 0x10
#define HOST_KIND_NUMERIC32 0x20

typedef struct HostArgumentEntry {
  uint8_t kind;
  uint8_t status; /* bit 0: this argument caused a failure */
  uint8_t reserved[6];
  void* value;
} HostArgumentEntry;

typedef struct HostRoutineArgumentList {
  HostTaskContext* task;  /* null until the first call fills it */
  uint64_t reserved0;
  void* check_record;     /* argument check's record */
  uint8_t call_mode;
  uint8_t reserved1[7];
  int32_t count;
  int32_t reserved2;
  HostArgumentEntry entries[]; /* count entries */
} HostRoutineArgumentList;

typedef struct HostFixedText {
  uint64_t reserved0;
  int64_t length;
  char* text;
  uint64_t reserved1[2];
  int32_t attribute;
  int32_t reserved2;
} HostFixedText;

typedef struct HostValueAllocator HostValueAllocator;
typedef struct HostValueAllocatorOps {
  /* Zero-filled memory for a varying text's buffer, or null (callers test). */
  void* (*allocate)(HostValueAllocator* allocator, uint64_t bytes, uint32_t reserved);
  /* Releases a varying text's buffer (never null from the module). */
  void (*release)(HostValueAllocator* allocator, void* memory);
} HostValueAllocatorOps;
struct HostValueAllocator {
  const HostValueAllocatorOps* ops;
};

typedef struct HostVaryingText {
  int64_t capacity;
  int64_t length;
  char* text;
  HostValueAllocator* allocator; /* may be null */
  int64_t buffer_size;
} HostVaryingText;

/* Entry function of a CALL routine: runs the routine over the argument
 * list, stores its numeric result, and returns its status. The host passes
 * 0 for both reserved words; the routines read neither. */
typedef uint32_t (*HostRoutineEntry)(HostRoutineArgumentList* list, double* result,
                                     uint64_t reserved_a, uint64_t reserved_b);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(HostArgumentEntry) == 16);
static_assert(offsetof(HostArgumentEntry, status) == 1);
static_assert(offsetof(HostArgumentEntry, value) == 8);
static_assert(offsetof(HostRoutineArgumentList, task) == 0);
static_assert(offsetof(HostRoutineArgumentList, check_record) == 16);
static_assert(offsetof(HostRoutineArgumentList, call_mode) == 24);
static_assert(offsetof(HostRoutineArgumentList, count) == 32);
static_assert(offsetof(HostRoutineArgumentList, entries) == 40);
static_assert(offsetof(HostFixedText, length) == 8);
static_assert(offsetof(HostFixedText, text) == 16);
static_assert(offsetof(HostFixedText, attribute) == 40);
static_assert(sizeof(HostVaryingText) == 40);
static_assert(offsetof(HostVaryingText, length) == 8);
static_assert(offsetof(HostVaryingText, text) == 16);
static_assert(offsetof(HostVaryingText, allocator) == 24);
static_assert(offsetof(HostVaryingText, buffer_size) == 32);
#endif
#endif
