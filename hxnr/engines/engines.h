// Initializers of every method family; the registry is their only caller.
#pragma once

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
}  // namespace hxnr
