// The module's load-time records, read from the built shared library through
// the reference host the way a host reads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/module_loader.h"
#include "host/reference_host.h"

namespace {

using luma::host::LoadedModule;
using luma::host::ReferenceHost;

// Each test gets a fresh host with the module loaded into it, so allocation counts, usage marks
// and armed failures do not carry over from one test to the next.
class ModuleFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = LoadedModule::load(host, LUMASHUF_MODULE_FILE, &error);
    // A fatal failure here ends SetUp before the null module is used, and the test body is then
    // not run.
    ASSERT_NE(module, nullptr) << error;
    registration = module->module_record()->registration;
  }

  // Calls the registration function under the host's guard; *completed is
  // false when it raised the fatal error.
  void* request(int32_t which, bool* completed = nullptr) {
    // The lambda captures nothing, so the arguments and the result travel through this struct. The
    // result starts as null and stays so if the fatal error cuts the call short.
    struct Call {
      ModuleRegistrationFn fn;
      int32_t which;
      void* result;
    } call{registration, which, nullptr};
    bool done = host.run_guarded(
        [](void* p) {
          auto* c = static_cast<Call*>(p);
          c->result = c->fn(c->which);
        },
        &call);
    if (completed) *completed = done;
    return call.result;
  }

  // Members are destroyed in reverse order, so the module goes before the host it was loaded into;
  // keep host declared first.
  ReferenceHost host;
  std::unique_ptr<LoadedModule> module;
  ModuleRegistrationFn registration = nullptr;
};

TEST_F(ModuleFrame, ImageBlockLeadsToExactlyOneModuleRecord) {
  const ImageInformation* image = module->image();
  EXPECT_STREQ(image->key, "ZOV_Image_Information=");
  EXPECT_EQ(image->magic, 0xB0BDEBEDu);
  EXPECT_EQ(image->eight, 8u);
  EXPECT_STREQ(image->list_version, "001");
  // The list pointer must lead to the array inside this same block, which holds one record and
  // then a null that ends it.
  EXPECT_EQ(image->module_list, image->modules);
  ASSERT_NE(image->modules[0], nullptr);
  EXPECT_EQ(image->modules[1], nullptr);
  ASSERT_NE(image->legal_notice, nullptr);

  const ModuleRecord* record = image->modules[0];
  EXPECT_EQ(record, module->module_record());
  // The marker starts with zero bytes, so it is compared as memory; a string comparison would stop
  // at the first byte.
  const uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(record->marker, marker, 4), 0);
  EXPECT_EQ(record->word1, 1024u);
  EXPECT_EQ(record->word2, 1024u);
  EXPECT_STREQ(record->name, "lumashuf");
  EXPECT_EQ(record->one, 1u);
  EXPECT_EQ(record->fifteen, 15u);
  // The name field is NUL-padded to its end.
  for (size_t i = std::strlen("lumashuf"); i < sizeof record->name; ++i) EXPECT_EQ(record->name[i], 0);
}

TEST_F(ModuleFrame, OtherRequestsGiveNullAndAllocateNothing) {
  // The neighbours of the two valid requests, 1 and 2, and both ends of the int32_t range. The
  // lowest is written as a difference because 2147483648 does not fit an int.
  for (int32_t which : {0, 3, -1, 2147483647, -2147483647 - 1}) {
    const int64_t before = host.registration_allocations();
    EXPECT_EQ(request(which), nullptr) << which;
    EXPECT_EQ(host.registration_allocations(), before) << which;
  }
}

TEST_F(ModuleFrame, RegistrationTableHoldsTheFourRecords) {
  const int64_t before = host.registration_allocations();
  // Cleared first, so that the 1 found afterwards must come from this request.
  host.env()->usage[HOST_GROUP_MEMORY] = 0;
  const auto* table = static_cast<const RegistrationTable*>(request(1));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(host.registration_allocations(), before + 1);
  EXPECT_EQ(host.env()->usage[HOST_GROUP_MEMORY], 1) << "allocation must mark its group";
  ASSERT_EQ(table->count, 4);
  struct Expected {
    const char* name;
    int32_t least;
    uint32_t flags;
    uint32_t limit;
  };
  // A routine's two records differ only in the lowest bit of the flags, and their order matters:
  // record i belongs to slot i + 1 of the entry table, so records 0 and 1 go with slots 1 and 2.
  const Expected expected[4] = {{"RANDPERM", 1, 0x00608001, 0x3FFFFFFF},
                                {"RANDPERM", 1, 0x00608000, 0x3FFFFFFF},
                                {"RANDPERK", 2, 0x00608001, 0x3FFFFFF9},
                                {"RANDPERK", 2, 0x00608000, 0x3FFFFFF9}};
  for (int i = 0; i < 4; ++i) {
    const RegistrationRecord& r = table->records[i];
    EXPECT_STREQ(r.name, expected[i].name) << i;
    EXPECT_EQ(r.least_arguments, expected[i].least) << i;
    EXPECT_EQ(r.argument_type, 'B') << i;
    EXPECT_EQ(r.flags, expected[i].flags) << i;
    EXPECT_EQ(r.limit_word, expected[i].limit) << i;
  }
}

TEST_F(ModuleFrame, BothRecordsOfARoutineLeadToOneEntry) {
  const auto* entries = static_cast<const EntryFunctionTable*>(request(2));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->entries[0], nullptr) << "slot 0 is not written";
  ASSERT_NE(entries->entries[1], nullptr);
  ASSERT_NE(entries->entries[3], nullptr);
  EXPECT_EQ(entries->entries[1], entries->entries[2]);
  EXPECT_EQ(entries->entries[3], entries->entries[4]);
  EXPECT_NE(entries->entries[1], entries->entries[3]);
  // Looking an entry up by name must give the same pointer as the table, and an unknown name that
  // differs in its last letter gives null.
  EXPECT_EQ(module->entry("RANDPERM"), entries->entries[1]);
  EXPECT_EQ(module->entry("RANDPERK"), entries->entries[3]);
  EXPECT_EQ(module->entry("RANDPERX"), nullptr);
}

TEST_F(ModuleFrame, RegistrationWithoutMemoryRaisesFatal1016) {
  for (int32_t which : {1, 2}) {
    // Armed anew for each request, as one failure is used up by the one allocation a request
    // makes.
    host.fail_next_allocations(1);
    // Starts as true, so the false expected below must have been set by the guarded call.
    bool completed = true;
    EXPECT_EQ(request(which, &completed), nullptr);
    EXPECT_FALSE(completed) << which;
    EXPECT_TRUE(host.fatal_raised());
    EXPECT_EQ(host.fatal_condition(), 1016);
    EXPECT_EQ(host.fatal_detail(), 0);
  }
  // The host is fine afterwards.
  bool completed = false;
  EXPECT_NE(request(1, &completed), nullptr);
  EXPECT_TRUE(completed);
}

TEST_F(ModuleFrame, VersionRecordIsExactly208Bytes) {
  void* handle = dlopen(LUMASHUF_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto version = reinterpret_cast<ModuleVersionFn>(dlsym(handle, "hxvercn1"));
  ASSERT_NE(version, nullptr);
  // Larger than the record and filled with a pattern, so that a write past byte 207 shows up in
  // the 112 bytes behind it. The alignment suits the pointers the function stores.
  alignas(8) unsigned char buffer[320];
  std::memset(buffer, 0xA5, sizeof buffer);
  EXPECT_EQ(version(buffer), 0);
  for (size_t i = 208; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xA5) << "byte " << i;
  for (size_t i = 200; i < 208; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
  VersionRecord v;
  // The bytes are copied into a typed record, but the strings its slots point to are not. They are
  // read after dlclose, so the fixture's module has to keep the library mapped until the test
  // ends.
  std::memcpy(&v, buffer, sizeof v);
  dlclose(handle);

  struct Slot {
    int slot;
    const char* text;
  };
  for (const Slot& s : {Slot{2, ""}, Slot{4, "base"}, Slot{6, "fnc"}, Slot{8, ""},
                        Slot{9, "version"}, Slot{10, "::"}, Slot{11, ""}}) {
    ASSERT_NE(v.slots[s.slot], nullptr) << s.slot;
    EXPECT_STREQ(v.slots[s.slot], s.text) << s.slot;
  }
  struct Width {
    int slot;
    size_t length;
  };
  // These slots are checked by length because they are padded to a fixed width: in slot 12 the 26
  // characters up to the equals sign and 39 spaces make 65, in slot 14 it is 25 and 40.
  for (const Width& w : {Width{5, 8}, Width{7, 19}, Width{12, 65}, Width{13, 30}, Width{14, 65},
                         Width{15, 5}}) {
    ASSERT_NE(v.slots[w.slot], nullptr) << w.slot;
    EXPECT_EQ(std::strlen(v.slots[w.slot]), w.length) << w.slot;
  }
  const std::string hotfix = v.slots[12];
  const std::string description = v.slots[14];
  EXPECT_EQ(hotfix, "ZOV_VERSION_HOTFIX_NUMBER=" + std::string(39, ' '));
  EXPECT_EQ(description, "VERCON_IMAGE_DESCRIPTION=" + std::string(40, ' '));
  for (int slot : {0, 1, 16}) {
    ASSERT_NE(v.slots[slot], nullptr) << slot;
    EXPECT_GT(std::strlen(v.slots[slot]), 0u) << slot;
  }
  for (int slot = 17; slot < VERSION_RECORD_SLOTS; ++slot) EXPECT_EQ(v.slots[slot], nullptr) << slot;

  // Slot 3 is the build time itself: after 2024 and not in the future.
  const uint64_t built = reinterpret_cast<uint64_t>(v.slots[3]);
  EXPECT_GT(built, 1704067200u);
  // Seconds since the epoch, with one day of 86400 seconds allowed for clocks that disagree.
  EXPECT_LE(built, static_cast<uint64_t>(std::time(nullptr)) + 86400);
  EXPECT_EQ(module->build_time(), built);
}

TEST(ModuleLoader, RefusesALibraryThatIsNotTheModule) {
  ReferenceHost host;
  std::string error;
  // The maths library does load, so the refusal comes from the missing entry symbol, which the
  // message must name. The path below fails earlier, at loading, and there only some message is
  // required.
  EXPECT_EQ(LoadedModule::load(host, "libm.so.6", &error), nullptr);
  EXPECT_NE(error.find("mcn_main"), std::string::npos) << error;
  EXPECT_EQ(LoadedModule::load(host, "/nonexistent/lumashuf.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
