// Initializers of every method family; the registry is their only caller.
#pragma once

#include "hxnr/descriptor.h"

namespace hxnr {
void init_mt1998(hxnrDescriptor* d);
void init_mt2002(hxnrDescriptor* d);  // descriptor name "MT32"
void init_mthybrid(hxnrDescriptor* d);
void init_mt64(hxnrDescriptor* d);
void init_fry4x64(hxnrDescriptor* d);
void init_fry2x64(hxnrDescriptor* d);
void init_fry2x32(hxnrDescriptor* d);
}  // namespace hxnr
