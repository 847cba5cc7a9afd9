// The steps every method's initializer takes before filling its own fields
// and slots: a cleared descriptor, the fixed capacities, the names and the
// description, and the informational message that the method was installed.
#include "hxnr/descriptor.h"

#include <cstring>

#include "hxnr/diag.h"
#include "interface/status.h"

namespace hxnr {
namespace {

// Length of text cut to at most `limit` characters (text may be null).
size_t cut_length(const char* text, size_t limit) {
  if (!text) return 0;
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

void descriptor_begin(hxnrDescriptor* d, const char* name, const char* description) {
  std::memset(d, 0, sizeof *d);
  d->name_capacity = kNameCapacity;
  d->description_capacity = kDescriptionCapacity;

  // The buffers were cleared above, so every copy stays NUL-terminated.
  size_t name_length = cut_length(name, kNameCapacity - 1);
  if (name_length) std::memcpy(d->name, name, name_length);
  // Method names are 8-bit texts; each byte is its own code point.
  for (size_t i = 0; i < name_length; ++i)
    d->wide_name[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
  size_t description_length = cut_length(description, kDescriptionCapacity - 1);
  if (description_length) std::memcpy(d->description, description, description_length);

  hxnrmsg(kSeverityInfo, kMsgDescriptorFilled, d->description[0] ? d->description : d->name);
}

const UniformSlotName* find_uniform_slot(const char* name) {
  for (const UniformSlotName& row : kUniformSlots)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace hxnr
