/* The host's service tables as this module sees them.
 *
 * The host hands the module one HostEnvironment at load time; everything the
 * module needs from the outside world (memory, the current run and task,
 * options, status variables, the log, character tables, transcoding, the
 * name-value store, messages, clocks and processor information) is reached
 * through it or through the KernelServices table it points to.
 *
 * Before each call through one of the environment's grouped tables the module
 * sets that group's byte of `usage` to 1 (see interface/host.h).
 *
 * Plain C so that any host, in any language, can fill these tables. */
#ifndef LUMASHUF_HOST_API_H
#define LUMASHUF_HOST_API_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t HostWideChar;
#else
typedef uint16_t HostWideChar;
#endif

/* Allocation flags. */
#define HOST_ALLOC_MAY_FAIL 0x2006u   /* may return null; callers test */
#define HOST_ALLOC_NEVER_FAILS 0x3006u /* never returns null */

/* Module slot of this module in a task context's slot table. */
#define HOST_MODULE_SLOT 37

/* System information selectors. */
#define HOST_SYSINFO_CLOCK 0x10800000u     /* 2 doubles; first minus second = seconds */
#define HOST_SYSINFO_TIME 0x10000000u      /* time record of 8 64-bit words */
#define HOST_SYSINFO_PROCESSOR 0x10200000u /* table of 45 64-bit entries */
#define HOST_PROCESSOR_TABLE_ENTRIES 45
#define HOST_PROCESSOR_BLOCK_ENTRY 43      /* entry pointing at the processor block */
#define HOST_PROCESSOR_BLOCK_FEATURES 0x74 /* offset of CPUID leaf-1 ECX in the block */
#define HOST_TIME_RECORD_WORDS 8

/* Name-value store value types. */
#define HOST_VALUE_REAL 2
#define HOST_VALUE_INTEGER 3
#define HOST_VALUE_TEXT 4

/* Host statuses the module treats specially. */
#define HOST_STATUS_ABSENT 0x803FC26Au
#define HOST_STATUS_WRONG_TYPE 0x803FC009u
#define HOST_STATUS_WRONG_TYPE2 0x803FC264u

/* Character class bits of HostEnvironment.class_table. */
#define HOST_CLASS_UPPER 0x01     /* name character: upper-case letter */
#define HOST_CLASS_LOWER 0x02     /* name character: lower-case letter */
#define HOST_CLASS_DIGIT 0x04     /* name character: digit */
#define HOST_CLASS_SEPARATOR 0x08 /* blank, tab and the like */

/* Groups of the environment, indices into HostEnvironment.usage. */
enum HostGroup {
  HOST_GROUP_MEMORY = 0,
  HOST_GROUP_RUN = 1,
  HOST_GROUP_OPTIONS = 2,
  HOST_GROUP_VARIABLES = 3,
  HOST_GROUP_LOG = 4,
  HOST_GROUP_TEXT = 5,
  HOST_GROUP_MATH = 6,
  HOST_GROUP_COUNT = 8
};

typedef struct HostAllocator HostAllocator;         /* opaque */
typedef struct HostVariableTable HostVariableTable; /* opaque */

/* The host's per-task object of the current run. */
typedef struct HostTaskContext {
  HostAllocator* allocator; /* the task context's allocator */
  void** slots;             /* per-module slots; HOST_MODULE_SLOT is ours */
  int32_t slot_count;
  int32_t reserved;
} HostTaskContext;

typedef struct HostMemoryOps {
  /* Zero-filled memory; null only with HOST_ALLOC_MAY_FAIL. */
  void* (*allocate)(HostAllocator* allocator, uint64_t bytes, uint32_t flags);
} HostMemoryOps;

typedef struct HostRunOps {
  HostTaskContext* (*task_context)(void);
  void (*set_module_slot)(HostTaskContext* task, int32_t slot, void* value);
  /* Scratch arena: memory (rounded up to 8 bytes) valid until released back to a mark. */
  uint64_t (*scratch_mark)(void);
  void* (*scratch_allocate)(uint64_t bytes);
  void (*scratch_release)(uint64_t mark);
  /* Ends the host's current call; never returns to the module. */
  void (*fatal_error)(int32_t condition, int64_t detail);
} HostRunOps;

typedef struct HostOptionOps {
  /* Option text: (null, 4163, 0, 0, 0, buffer, length in/out, 0, task) -> 0 and the text. */
  uint32_t (*option_text)(const char* name, int32_t option, int64_t a, int64_t b, int64_t c,
                          char* buffer, int64_t* length, int64_t d, HostTaskContext* task);
  /* Option value: (name, name length, 0, 0, 0, 8-byte result, 0, task) -> 0 on success. */
  uint32_t (*option_value)(const char* name, int64_t name_length, int64_t a, int64_t b, int64_t c,
                           void* result, int64_t d, HostTaskContext* task);
  /* Fills an 8-character, blank-padded host name. */
  void (*name_fill)(char field[8]);
  /* Reads a decimal integer at text; *consumed = characters read. Returns 0 on success. */
  int32_t (*text_to_integer)(const char* text, int64_t length, int32_t zero, int32_t* consumed,
                             int32_t* value);
  /* printf-style formatting of one 64-bit integer into exactly width characters. */
  int32_t (*format_integer)(char* buffer, int32_t width, const char* format, int64_t value);
} HostOptionOps;

typedef struct HostVariableOps {
  HostVariableTable* (*variable_table)(HostTaskContext* task);
  uint32_t (*set_character)(HostVariableTable* table, const char* name, int32_t name_length,
                            const char* text, int32_t text_length, int32_t scope, int32_t zero);
  uint32_t (*set_numeric)(HostVariableTable* table, const char* name, int32_t name_length,
                          double value, int32_t scope, int32_t zero);
} HostVariableOps;

typedef struct HostLogOps {
  void (*mode)(void* reserved, int32_t mode);                /* -1 opens, 0 closes a directive */
  void (*directive)(const char* directive, int32_t message_class); /* "%*z", class of next line */
  void (*write)(HostTaskContext* task, const char* text, int64_t length);
  void (*notice)(void* reserved, int32_t notice, int32_t count);
} HostLogOps;

typedef struct HostTextOps {
  /* UTF-16 text of `bytes` bytes to host text; state64 is a zeroed 64-byte state. */
  uint32_t (*to_host_text)(const HostWideChar* wide, int64_t bytes, char* buffer, int64_t capacity,
                           int64_t* out_length, void* state64);
} HostTextOps;

typedef struct HostMathOps {
  void (*math_error)(void* exception_record);
} HostMathOps;

typedef struct HostNameValueOps {
  int32_t (*test)(const HostWideChar* key, int64_t length); /* nonzero when set */
  uint32_t (*get)(const HostWideChar* key, int64_t length, int32_t type, void* buffer,
                  int64_t* bytes);
  uint32_t (*set)(const HostWideChar* key, int64_t length, int32_t one, int32_t type,
                  const void* value, int64_t bytes, int64_t zero1, int64_t zero2);
} HostNameValueOps;

/* Formats are UTF-16 printf-style texts: %hs 8-bit text, %s UTF-16 text,
 * %.*S length and UTF-16 text, %lli / %llx 64-bit, %i / %x int, %g double. */
typedef struct HostMessageOps {
  uint32_t (*print)(int32_t severity, const HostWideChar* format, int32_t zero, va_list args);
  uint32_t (*format)(uint32_t code, HostWideChar* buffer, int64_t capacity, int64_t* length,
                     va_list args);
  uint32_t (*wide_format)(const HostWideChar* format, int32_t zero, HostWideChar* buffer,
                          int64_t capacity, int64_t* out_length, va_list args);
  uint32_t (*by_code)(int32_t severity, uint32_t code, va_list args);
} HostMessageOps;

typedef struct HostIdentityRecord {
  uint64_t version;
  uint64_t identity; /* per-process identifier, mixed into automatic seeds */
} HostIdentityRecord;

typedef struct KernelServices {
  const HostNameValueOps* name_value;
  const HostMessageOps* message; /* may be null: no messages */
  uint32_t (*system_information)(int64_t size, void* buffer, uint32_t selector);
  const HostIdentityRecord* (*identity)(void);
  uint32_t (*wide_upper)(uint32_t character, int32_t one); /* may be null */
  uint32_t (*to_wide_text)(const char* text, int64_t length, HostWideChar* buffer,
                           int64_t capacity_bytes, int64_t* out_bytes, int32_t zero);
} KernelServices;

typedef struct HostEnvironment {
  uint8_t usage[HOST_GROUP_COUNT];
  const HostMemoryOps* memory;
  HostAllocator* general_allocator;
  HostAllocator* registration_allocator;
  const HostRunOps* run;
  const HostOptionOps* options;
  const HostVariableOps* variables;
  const HostLogOps* log;
  const HostTextOps* text;
  const HostMathOps* math;
  const uint8_t* upper_table; /* 256 entries */
  const uint8_t* class_table; /* 256 entries, HOST_CLASS_* bits */
  const KernelServices* kernel;
} HostEnvironment;

#ifdef __cplusplus
}
#endif
#endif
