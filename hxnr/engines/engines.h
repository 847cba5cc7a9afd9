// Initializers of every method family; the registry is their only caller.
#pragma once

#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"

namespace hxnr {
void init_mt1998(hxnrDescriptor* d);
void init_mt2002(hxnrDescriptor* d);  // descriptor name "MT32"
void init_mthybrid(hxnrDescriptor* d);
void init_xor1024(hxnrDescriptor* d);
void init_xor4096(hxnrDescriptor* d);
void init_xorgens(hxnrDescriptor* d);
void init_ranuni(hxnrDescriptor* d);
void init_rdrand(hxnrDescriptor* d);
void init_subkey32(hxnrDescriptor* d);
void init_subkey64(hxnrDescriptor* d);
void init_pcg64i(hxnrDescriptor* d);
void init_pcg32i(hxnrDescriptor* d);
void init_xor64(hxnrDescriptor* d);
void init_xor128(hxnrDescriptor* d);
void init_mh3(hxnrDescriptor* d);
void init_mt64(hxnrDescriptor* d);
void init_fry4x64(hxnrDescriptor* d);
void init_fry2x64(hxnrDescriptor* d);
void init_fry2x32(hxnrDescriptor* d);

// The hardware method, the one whose draws can fail: whether a descriptor
// holds it, and the mark a failed draw leaves in its state.
bool is_hardware_method(const hxnrDescriptor* d);
bool hardware_draws_failed(const void* state);
void clear_hardware_failure(void* state);

// Each family's bulk forms, one for every engine and code path it fills
// descriptors from; the table of hxnr/bulk.cpp is their only reader.
extern const BulkFormList kBulkMt32;
extern const BulkFormList kBulkMt64;
extern const BulkFormList kBulkThreefry4x64;
extern const BulkFormList kBulkThreefry2x;
extern const BulkFormList kBulkPcg;
extern const BulkFormList kBulkXor64;
extern const BulkFormList kBulkXor128;
extern const BulkFormList kBulkXor1024;
extern const BulkFormList kBulkXorgens;
extern const BulkFormList kBulkMh3;
extern const BulkFormList kBulkSubkey;
extern const BulkFormList kBulkRanuni;
extern const BulkFormList kBulkRdrand;
}  // namespace hxnr
