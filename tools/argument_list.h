// A routine argument list as a host builds it for one CALL statement:
// numbers, fixed-length texts and varying-length texts, kept alive (with the
// list's task cache and check record) across repeated calls, whose values
// may be set anew before each call. Used by lumahost's routine commands and
// by the routine tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/reference_host.h"
#include "interface/host_records.h"

namespace luma::tool {

// A value allocator for varying-length texts over the C heap. It counts what
// it hands out and takes back, can be told to refuse the next allocations,
// and frees whatever is still out when it goes.
class HeapValueAllocator {
 public:
  HeapValueAllocator() : link_{{&kOps}, this} {}
  ~HeapValueAllocator() {
    for (void* p : live_) std::free(p);
  }
  HeapValueAllocator(const HeapValueAllocator&) = delete;
  HeapValueAllocator& operator=(const HeapValueAllocator&) = delete;

  HostValueAllocator* get() { return &link_.base; }
  void fail_next(int n) { fail_next_ = n; }
  int64_t allocations() const { return allocations_; }
  int64_t releases() const { return releases_; }
  int64_t foreign_releases() const { return foreign_releases_; }
  size_t live() const { return live_.size(); }
  void* allocate(uint64_t bytes) {
    if (fail_next_ > 0) {
      --fail_next_;
      return nullptr;
    }
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (p) {
      live_.insert(p);
      ++allocations_;
    }
    return p;
  }

 private:
  // The host's record first, so that the routines' pointer leads back here.
  struct Link {
    HostValueAllocator base;
    HeapValueAllocator* owner;
  };
  static HeapValueAllocator* self(HostValueAllocator* a) { return reinterpret_cast<Link*>(a)->owner; }
  static void* do_allocate(HostValueAllocator* a, uint64_t bytes, uint32_t) {
    return self(a)->allocate(bytes);
  }
  static void do_release(HostValueAllocator* a, void* memory) {
    HeapValueAllocator* me = self(a);
    if (me->live_.erase(memory)) {
      std::free(memory);
      ++me->releases_;
    } else {
      ++me->foreign_releases_;  // not ours: never freed, counted for tests
    }
  }
  static constexpr HostValueAllocatorOps kOps{&do_allocate, &do_release};

  Link link_;
  std::set<void*> live_;
  int fail_next_ = 0;
  int64_t allocations_ = 0;
  int64_t releases_ = 0;
  int64_t foreign_releases_ = 0;
};

class ArgumentList {
 public:
  // With a host, the list is discarded to it when it goes, which releases
  // the check record the module left in it; the host must outlive the list.
  explicit ArgumentList(uint8_t call_mode = 0, host::ReferenceHost* host = nullptr)
      : call_mode_(call_mode), host_(host) {}
  ~ArgumentList() {
    if (host_ && built_) host_->discard(get());
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  void add_number(double value, uint8_t kind = HOST_KIND_NUMERIC1) {
    numbers_.push_back(value);
    add(kind, &numbers_.back());
  }
  // A fixed-length text of `length` bytes (the text padded with blanks).
  void add_fixed(std::string_view text, int64_t length, int32_t attribute = 0,
                 uint8_t kind = HOST_KIND_FIXED_TEXT) {
    auto& bytes = fixed_bytes_.emplace_back(static_cast<size_t>(length), ' ');
    std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), bytes.size()));
    HostFixedText& value = fixed_.emplace_back();
    value.length = length;
    value.text = bytes.data();
    value.attribute = attribute;
    add(kind, &value);
  }
  // A varying-length text with its buffer (of `buffer_size` bytes, at least
  // the text's length) from `allocator`, which the routines then use for the
  // value; a null allocator gives the value none and a buffer owned by this list.
  void add_varying(std::string_view text, int64_t capacity, HostValueAllocator* allocator,
                   int64_t buffer_size = -1, uint8_t kind = HOST_KIND_VARYING_TEXT) {
    if (buffer_size < static_cast<int64_t>(text.size())) buffer_size = static_cast<int64_t>(text.size());
    char* buffer = nullptr;
    if (allocator) {
      buffer = static_cast<char*>(
          allocator->ops->allocate(allocator, static_cast<uint64_t>(buffer_size), 0));
    } else {
      buffer = owned_buffers_.emplace_back(static_cast<size_t>(buffer_size) + 1, '\0').data();
    }
    if (buffer && !text.empty()) std::memcpy(buffer, text.data(), text.size());
    HostVaryingText& value = varying_.emplace_back();
    value.capacity = capacity;
    value.length = buffer ? static_cast<int64_t>(text.size()) : 0;
    value.text = buffer;
    value.allocator = allocator;
    value.buffer_size = buffer ? buffer_size : 0;
    add(kind, &value);
  }
  void add_varying(std::string_view text, int64_t capacity, HeapValueAllocator* allocator,
                   int64_t buffer_size = -1) {
    add_varying(text, capacity, allocator ? allocator->get() : nullptr, buffer_size);
  }
  void add_varying(std::string_view text, int64_t capacity, std::nullptr_t, int64_t buffer_size = -1) {
    add_varying(text, capacity, static_cast<HostValueAllocator*>(nullptr), buffer_size);
  }
  // The numbers 1 ... n, held in one block.
  void add_sequence(int64_t n) {
    std::vector<double>& block = number_blocks_.emplace_back(static_cast<size_t>(n));
    storage_.reserve(chunks_for(count_ + static_cast<size_t>(n)));
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<double>(i + 1);
      add(HOST_KIND_NUMERIC1, &block[i]);
    }
  }
  // An entry with any kind byte and value.
  void add_raw(uint8_t kind, void* value) { add(kind, value); }

  // The host record, its entries written in place as they are added; on
  // first use its header is filled, and from then on it is kept (with its
  // task cache and check record) for every later call. Entries are added
  // before that first use.
  HostRoutineArgumentList* get() {
    if (storage_.empty()) storage_.resize(chunks_for(0));
    auto* list = reinterpret_cast<HostRoutineArgumentList*>(storage_.data());
    if (!built_) {
      list->call_mode = call_mode_;
      list->count = static_cast<int32_t>(count_);
      built_ = true;
    }
    return list;
  }
  int32_t count() const { return static_cast<int32_t>(count_); }
  HostArgumentEntry& entry(int32_t i) { return get()->entries[i]; }

  // Readers of an entry's current value (by where its value pointer points).
  double number(int32_t i) {
    double v;
    std::memcpy(&v, entry(i).value, 8);
    return v;
  }
  std::string fixed(int32_t i) {
    auto* v = static_cast<const HostFixedText*>(entry(i).value);
    return std::string(v->text, static_cast<size_t>(v->length));
  }
  std::string varying(int32_t i) {
    auto* v = static_cast<const HostVaryingText*>(entry(i).value);
    return std::string(v->text, static_cast<size_t>(v->length));
  }
  HostVaryingText& varying_value(int32_t i) { return *static_cast<HostVaryingText*>(entry(i).value); }

  // Writes the varying text behind entry i, for the next call through the
  // list. The text must fit the value's capacity; a buffer too small for it is
  // replaced by one from the value's allocator (or one this list owns).
  // False when no buffer could be had; the value is then unchanged.
  bool set_varying(int32_t i, std::string_view text) {
    HostVaryingText& v = varying_value(i);
    const auto size = static_cast<int64_t>(text.size());
    if (size > v.capacity) return false;
    if (size > v.buffer_size || !v.text) {
      char* buffer = nullptr;
      if (v.allocator) {
        buffer = static_cast<char*>(v.allocator->ops->allocate(v.allocator, text.size(), 0));
        if (!buffer) return false;
        if (v.text) v.allocator->ops->release(v.allocator, v.text);
      } else {
        buffer = owned_buffers_.emplace_back(text.size() + 1, '\0').data();
      }
      v.text = buffer;
      v.buffer_size = size;
    }
    if (!text.empty()) std::memcpy(v.text, text.data(), text.size());
    v.length = size;
    return true;
  }
  uint8_t status(int32_t i) { return entry(i).status; }

 private:
  struct alignas(16) Chunk {
    std::byte bytes[16];
  };
  static size_t chunks_for(size_t entries) {
    const size_t bytes = offsetof(HostRoutineArgumentList, entries) + entries * sizeof(HostArgumentEntry);
    return (bytes + sizeof(Chunk) - 1) / sizeof(Chunk);
  }
  void add(uint8_t kind, void* value) {
    storage_.resize(chunks_for(count_ + 1));  // new chunks arrive zero-filled
    auto* list = reinterpret_cast<HostRoutineArgumentList*>(storage_.data());
    HostArgumentEntry& e = list->entries[count_++];
    e.kind = kind;
    e.value = value;
  }

  uint8_t call_mode_;
  host::ReferenceHost* host_;
  std::vector<Chunk> storage_;  // the header, then count_ entries
  size_t count_ = 0;
  bool built_ = false;
  std::deque<double> numbers_;
  std::deque<std::vector<double>> number_blocks_;
  std::deque<std::string> fixed_bytes_;
  std::deque<HostFixedText> fixed_;
  std::deque<HostVaryingText> varying_;
  std::deque<std::string> owned_buffers_;
};

}  // namespace luma::tool
