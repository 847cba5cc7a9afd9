/* The module's own records that the host reads at load time: the
 * image-information block, the module record, the version record and the
 * registration records with their two tables. */
#ifndef LUMASHUF_RECORDS_H
#define LUMASHUF_RECORDS_H

#include <stdint.h>

#include "interface/host_api.h"
#include "interface/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fixes the layout of the constant data that describes the module to the host. The host calls a
   ModuleMainFn with its environment and gets back an ImageInformation, whose module list leads to
   a ModuleRecord and from there to the registration function. The records are read by byte offset,
   so field order and sizes are part of the interface, and the assertions at the end hold them in
   place for C++ builds. */
#define MODULE_IMAGE_MAGIC 0xB0BDEBEDu
#define MODULE_IMAGE_KEY "ZOV_Image_Information="

struct ModuleRecord;

/* The three text fields take 6 + 20 + 30 = 56 bytes from offset 32, which puts module_list at 88
   with no padding; changing one length moves what follows. */
typedef struct ImageInformation {
  char key[24];
  uint32_t magic;
  uint32_t eight;
  char release[6];
  char build_id[20];
  char build_date[30];
  /* Points into this same block, so a bytewise copy would still refer to the original's list. */
  const struct ModuleRecord* const* module_list; /* points at `modules` */
  const char* legal_notice;
  char list_version[8]; /* "001" */
  const struct ModuleRecord* modules[2];        /* one record, then null */
} ImageInformation;

typedef struct RegistrationRecord {
  char name[24];
  int32_t least_arguments;
  int32_t argument_type; /* 'B' */
  uint32_t flags;
  uint32_t limit_word;
} RegistrationRecord;

/* The reserved word fills bytes 4 to 7, so that the pointer falls on offset 8. */
typedef struct RegistrationTable {
  int32_t count;
  int32_t reserved;
  const RegistrationRecord* records;
} RegistrationTable;

/* Slot n lies at byte 8 * n, so slot 3 is at 24. */
typedef struct EntryFunctionTable {
  HostRoutineEntry entries[5]; /* slot 0 unused */
} EntryFunctionTable;

typedef void* (*ModuleRegistrationFn)(int32_t request);

/* The marker is an array of bytes, which keeps its order in memory independent of the machine's
   byte order. */
typedef struct ModuleRecord {
  uint8_t marker[4]; /* 00 00 FF FF */
  uint32_t word1;    /* 1024 */
  uint32_t word2;    /* 1024 */
  char name[12];
  ModuleRegistrationFn registration;
  uint32_t one;
  uint32_t build_word1;
  uint32_t build_word2;
  uint32_t fifteen;
} ModuleRecord;

#define VERSION_RECORD_SLOTS 25
/* Slot 3 carries a number in a pointer's place and must not be followed as text. The 25 slots take
   200 bytes, and the zero word comes right after them. */
typedef struct VersionRecord {
  const char* slots[VERSION_RECORD_SLOTS]; /* slot 3 holds an integer: build time */
  uint64_t end;                            /* 0 */
} VersionRecord;

typedef const ImageInformation* (*ModuleMainFn)(HostEnvironment* env, uint64_t unused);
typedef int32_t (*ModuleVersionFn)(void* record);

#ifdef __cplusplus
}

#include <cstddef>
/* These figures assume 8-byte pointers, so a 32-bit C++ build stops here. */
static_assert(sizeof(ImageInformation) == 128);
static_assert(offsetof(ImageInformation, magic) == 24);
static_assert(offsetof(ImageInformation, eight) == 28);
static_assert(offsetof(ImageInformation, release) == 32);
static_assert(offsetof(ImageInformation, build_id) == 38);
static_assert(offsetof(ImageInformation, build_date) == 58);
static_assert(offsetof(ImageInformation, module_list) == 88);
static_assert(offsetof(ImageInformation, legal_notice) == 96);
static_assert(offsetof(ImageInformation, list_version) == 104);
static_assert(offsetof(ImageInformation, modules) == 112);
static_assert(sizeof(ModuleRecord) == 48);
static_assert(offsetof(ModuleRecord, word1) == 4);
static_assert(offsetof(ModuleRecord, name) == 12);
static_assert(offsetof(ModuleRecord, registration) == 24);
static_assert(offsetof(ModuleRecord, one) == 32);
static_assert(offsetof(ModuleRecord, build_word1) == 36);
static_assert(offsetof(ModuleRecord, fifteen) == 44);
static_assert(sizeof(VersionRecord) == 208);
static_assert(sizeof(RegistrationRecord) == 40);
static_assert(offsetof(RegistrationRecord, least_arguments) == 24);
static_assert(offsetof(RegistrationRecord, argument_type) == 28);
static_assert(offsetof(RegistrationRecord, flags) == 32);
static_assert(offsetof(RegistrationRecord, limit_word) == 36);
static_assert(sizeof(RegistrationTable) == 16);
static_assert(offsetof(RegistrationTable, records) == 8);
static_assert(sizeof(EntryFunctionTable) == 40);
#endif
#endif
