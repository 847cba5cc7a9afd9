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

/* Each slot's line says what the module passes and what it relies on. A
 * parameter named `reserved` carries nothing this interface defines: the
 * module passes 0 (null for a pointer) unless the slot's line shows another
 * constant. A host that cannot do what a slot asks answers with a nonzero
 * status where the slot returns one. */

typedef struct HostMemoryOps {
  /* Zero-filled memory of `bytes`; null only with HOST_ALLOC_MAY_FAIL. */
  void* (*allocate)(HostAllocator* allocator, uint64_t bytes, uint32_t flags);
} HostMemoryOps;

typedef struct HostRunOps {
  /* The task context of the current run; never null while a run is on. */
  HostTaskContext* (*task_context)(void);
  /* Stores value in the task's slot (task null: the current task); a slot
   * outside the task's table is ignored. */
  void (*set_module_slot)(HostTaskContext* task, int32_t slot, void* value);
  /* The scratch arena's present mark, for scratch_release. */
  uint64_t (*scratch_mark)(void);
  /* Zero-filled memory, rounded up to 8 bytes, valid until released back
   * to a mark taken before it; null when the arena has no room. */
  void* (*scratch_allocate)(uint64_t bytes);
  /* Releases every block allocated since `mark`; a mark from beyond the
   * present is ignored. */
  void (*scratch_release)(uint64_t mark);
  /* Ends the host's current call; never returns to the module. */
  void (*fatal_error)(int32_t condition, int64_t detail);
} HostRunOps;

typedef struct HostOptionOps {
  /* (null, 4163, 0, 0, 0, buffer, length in/out, 0, task): 0, and the option
   * text in buffer with *length its bytes (at most the length given). */
  uint32_t (*option_text)(const char* name, int32_t option, int64_t reserved_a,
                          int64_t reserved_b, int64_t reserved_c, char* buffer, int64_t* length,
                          int64_t reserved_d, HostTaskContext* task);
  /* (name, name length, 0, 0, 0, 8-byte result, 0, task): 0 and the value
   * in result; nonzero for an option the host does not have. */
  uint32_t (*option_value)(const char* name, int64_t name_length, int64_t reserved_a,
                           int64_t reserved_b, int64_t reserved_c, void* result,
                           int64_t reserved_d, HostTaskContext* task);
  /* Fills an 8-character, blank-padded host name. */
  void (*name_fill)(char field[8]);
  /* Reads a signed decimal integer of 32 bits at text; *consumed = the
   * characters read. 0 on success; nonzero without a digit or beyond 32 bits. */
  int32_t (*text_to_integer)(const char* text, int64_t length, int32_t reserved, int32_t* consumed,
                             int32_t* value);
  /* printf-style formatting ("%20lld") of one 64-bit integer, right-aligned
   * in exactly width characters; nonzero when it does not fit. */
  int32_t (*format_integer)(char* buffer, int32_t width, const char* format, int64_t value);
} HostOptionOps;

typedef struct HostVariableOps {
  /* The handle for setting the status variables of a task (null: current). */
  HostVariableTable* (*variable_table)(HostTaskContext* task);
  /* Sets a character variable to text_length bytes of text in `scope` (a
   * scope letter); 0 on success. */
  uint32_t (*set_character)(HostVariableTable* table, const char* name, int32_t name_length,
                            const char* text, int32_t text_length, int32_t scope,
                            int32_t reserved);
  /* Sets a numeric variable in `scope`; 0 on success. */
  uint32_t (*set_numeric)(HostVariableTable* table, const char* name, int32_t name_length,
                          double value, int32_t scope, int32_t reserved);
} HostVariableOps;

typedef struct HostLogOps {
  /* -1 opens, 0 closes the bracket around a directive or a notice. */
  void (*mode)(void* reserved, int32_t mode);
  /* ("%*z", class): the message class of the next line written. */
  void (*directive)(const char* directive, int32_t message_class);
  /* Writes one line of `length` bytes to the task's log. */
  void (*write)(HostTaskContext* task, const char* text, int64_t length);
  /* (null, notice, 1): writes the host's notice number `notice`. */
  void (*notice)(void* reserved_a, int32_t notice, int32_t reserved_b);
} HostLogOps;

typedef struct HostTextOps {
  /* UTF-16 text of `bytes` bytes to host text in buffer, *out_length its
   * bytes; state64 is a zeroed 64-byte state. 0, or nonzero for a text that
   * did not fit (what fitted was written). */
  uint32_t (*to_host_text)(const HostWideChar* wide, int64_t bytes, char* buffer, int64_t capacity,
                           int64_t* out_length, void* state64);
} HostTextOps;

typedef struct HostMathOps {
  /* Called by the math library's error hook with its exception record. */
  void (*math_error)(void* exception_record);
} HostMathOps;

/* Keys are UTF-16 names of `length` units (length < 1: NUL-terminated);
 * values are of type HOST_VALUE_REAL, _INTEGER (8 bytes) or _TEXT (UTF-16). */
typedef struct HostNameValueOps {
  /* Nonzero when the name is set. */
  int32_t (*test)(const HostWideChar* key, int64_t length);
  /* The value as `type` into buffer, *bytes its size in and what was
   * written out: 0; HOST_STATUS_ABSENT; HOST_STATUS_WRONG_TYPE or _TYPE2
   * for a value of another type, after which the module may ask for text. */
  uint32_t (*get)(const HostWideChar* key, int64_t length, int32_t type, void* buffer,
                  int64_t* bytes);
  /* (key, length, 1, type, value, bytes, 0, 0): stores the value under the
   * name: 0; a wrong-type status when the host keeps the name's type, after
   * which the module may store text. */
  uint32_t (*set)(const HostWideChar* key, int64_t length, int32_t reserved_a, int32_t type,
                  const void* value, int64_t bytes, int64_t reserved_b, int64_t reserved_c);
} HostNameValueOps;

/* Formats are UTF-16 printf-style texts: %hs 8-bit text, %s UTF-16 text,
 * %.*S length and UTF-16 text, %lli / %llx 64-bit, %i / %x int, %g double. */
typedef struct HostMessageOps {
  /* Issues the formatted line at `severity` (1 to 4; 0 for a dump line). */
  uint32_t (*print)(int32_t severity, const HostWideChar* format, int32_t reserved,
                    va_list args);
  /* The catalogue's text of `code` with its arguments into a buffer of
   * `capacity` characters, *length its room in and the length out. */
  uint32_t (*format)(uint32_t code, HostWideChar* buffer, int64_t capacity, int64_t* length,
                     va_list args);
  /* Formats into a buffer of `capacity` characters, *out_length the length. */
  uint32_t (*wide_format)(const HostWideChar* format, int32_t reserved, HostWideChar* buffer,
                          int64_t capacity, int64_t* out_length, va_list args);
  /* Issues the catalogue's message (or status) `code` at `severity`. */
  uint32_t (*by_code)(int32_t severity, uint32_t code, va_list args);
} HostMessageOps;

typedef struct HostIdentityRecord {
  uint64_t version;
  uint64_t identity; /* per-process identifier, mixed into automatic seeds */
} HostIdentityRecord;

typedef struct KernelServices {
  const HostNameValueOps* name_value;
  const HostMessageOps* message; /* may be null: no messages */
  /* (16 or 8, buffer, HOST_SYSINFO_*): 0 and the record of the selector. */
  uint32_t (*system_information)(int64_t size, void* buffer, uint32_t selector);
  /* The host's identity record, valid for the host's life. */
  const HostIdentityRecord* (*identity)(void);
  /* (character, 1): the upper case of a character above 127; may be null
   * (the host has no such service). */
  uint32_t (*wide_upper)(uint32_t character, int32_t reserved);
  /* UTF-8 text of `length` bytes to UTF-16 in buffer, *out_bytes the bytes
   * written: 0, or nonzero for a failure (what was converted was written). */
  uint32_t (*to_wide_text)(const char* text, int64_t length, HostWideChar* buffer,
                           int64_t capacity_bytes, int64_t* out_bytes, int32_t reserved);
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
