// The reference host's current run: its tasks with their module slots and
// status variables, the scratch arena released back to marks, and the
// fatal error that ends the guarded call it arises in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/reference_host.h"
#include "host/reference_host_state.h"
#include "host/service_tables.h"

namespace luma::host {

// Keeps the state of a host's run and offers it through two function tables, kRunOps and
// kVariableOps, whose functions find the host with active(). Module slots and status variables
// live inside each Task, while the scratch arena belongs to the host and is shared by its tasks.
// Scratch works as a stack: take a mark, allocate, then release back to the mark. A fatal error
// leaves by longjmp to the guard that run_guarded set on the same thread, so its outcome sits in a
// thread-local record and not in the host.
Task* Tasks::of(const HostTaskContext* context) {
  for (Task& t : all) {
    if (&t.context == context) return &t;
  }
  return nullptr;
}

// The context points at the allocator and slots inside the task itself, so a task must stay at its
// address once this has run.
void Tasks::start_new() {
  Task& t = all.emplace_back();
  t.context.allocator = &t.allocator;
  t.context.slots = t.slots;
  t.context.slot_count = kSlotCount;
}

Scratch::~Scratch() {
  for (ScratchBlock& b : blocks) std::free(b.memory);
}

namespace {

// Each thread's calls end at their own guard.
struct Fatal {
  std::jmp_buf* guard = nullptr;
  bool raised = false;
  int32_t condition = 0;
  int64_t detail = 0;
};
thread_local Fatal t_fatal;

}  // namespace

// The outcome is stored first because the jump does not come back. longjmp runs no destructors, so
// the frames between here and the guard must not hold objects that rely on one.
[[noreturn]] void raise_fatal(int32_t condition, int64_t detail, const char* outside) {
  t_fatal.raised = true;
  t_fatal.condition = condition;
  t_fatal.detail = detail;
  if (t_fatal.guard) std::longjmp(*t_fatal.guard, 1);
  std::fprintf(stderr, "lumashuf reference host: %s outside a guarded call\n", outside);
  std::abort();
}

namespace {

// --- The run: tasks, module slots, the scratch arena, the fatal error

HostTaskContext* task_context() {
  HostState& h = active();
  auto hold = h.hold();
  return &h.tasks.current().context;
}

// A null task means the current one. A slot outside 0 to slot_count - 1 is ignored without a
// report.
void set_module_slot(HostTaskContext* task, int32_t slot, void* value) {
  if (!task) task = task_context();
  if (slot < 0 || slot >= task->slot_count || !task->slots) return;
  task->slots[slot] = value;
}

uint64_t scratch_mark() {
  HostState& h = active();
  auto hold = h.hold();
  return h.scratch.used;
}

// Sizes are rounded up to 8, so requests of 10 and 20 bytes get offsets 0 and 16 and leave `used`
// at 40. The memory is zeroed, and a refusal returns null with the arena unchanged.
void* scratch_allocate(uint64_t bytes) {
  HostState& h = active();
  auto hold = h.hold();
  if (h.memory.scratch_may_fail && h.memory.refuse_fallible()) return nullptr;
  const uint64_t rounded = (bytes + 7) & ~uint64_t{7};
  // A zero-byte request still gets 8 real bytes, since calloc of 0 may return null and would read
  // as a failure.
  void* p = rounded > kLargestBlock ? nullptr : std::calloc(1, rounded ? rounded : 8);
  if (!p) return nullptr;
  h.scratch.blocks.push_back({h.scratch.used, rounded, p});
  h.scratch.used += rounded;
  h.scratch.peak = std::max(h.scratch.peak, h.scratch.used);
  return p;
}

void scratch_release(uint64_t mark) {
  HostState& h = active();
  auto hold = h.hold();
  if (mark > h.scratch.used) return;  // not a mark of this arena's present
  // Offsets never fall along the list, so freeing from the back is enough. With blocks at 0 and
  // 16, a mark of 16 frees the second and keeps the first.
  while (!h.scratch.blocks.empty() && h.scratch.blocks.back().offset >= mark) {
    std::free(h.scratch.blocks.back().memory);
    h.scratch.blocks.pop_back();
  }
  h.scratch.used = mark;
}

void fatal_error(int32_t condition, int64_t detail) {
  active();  // a fatal error without a host is the host's own fault
  char what[64];
  std::snprintf(what, sizeof what, "fatal error %d (%lld)", condition, static_cast<long long>(detail));
  raise_fatal(condition, detail, what);
}

// --- Status variables, one table per task

HostVariableTable* variable_table(HostTaskContext* context) {
  HostState& h = active();
  auto hold = h.hold();
  // A context that belongs to none of the host's tasks gives a null table, which the setters
  // answer with kHostStatusInvalid.
  Task* t = context ? h.tasks.of(context) : &h.tasks.current();
  return t ? &t->variables : nullptr;
}

// The name is stored in upper case, so lookups ignore ASCII case. Setting an existing name
// overwrites it, and may turn a number into text; the unused number is reset.
uint32_t set_character(HostVariableTable* table, const char* name, int32_t name_length,
                       const char* text, int32_t text_length, int32_t scope, int32_t) {
  if (!table || !name || name_length <= 0 || text_length < 0 || (!text && text_length > 0)) {
    return kHostStatusInvalid;
  }
  auto hold = active().hold();
  auto& v = table->variables[upper_ascii(std::string_view(name, static_cast<size_t>(name_length)))];
  v.character = true;
  v.text.assign(text ? text : "", static_cast<size_t>(text_length));
  v.number = 0;
  v.scope = scope;
  return 0;
}

uint32_t set_numeric(HostVariableTable* table, const char* name, int32_t name_length, double value,
                     int32_t scope, int32_t) {
  if (!table || !name || name_length <= 0) return kHostStatusInvalid;
  auto hold = active().hold();
  auto& v = table->variables[upper_ascii(std::string_view(name, static_cast<size_t>(name_length)))];
  v.character = false;
  v.text.clear();
  v.number = value;
  v.scope = scope;
  return 0;
}

// Reads the task added last, so variables of earlier tasks are not found here. At least one task
// must exist.
const HostVariableTable::Variable* variable(const HostState& h, std::string_view name) {
  const auto& vars = h.tasks.all.back().variables.variables;
  auto it = vars.find(upper_ascii(name));
  return it == vars.end() ? nullptr : &it->second;
}

}  // namespace

const HostRunOps kRunOps = {task_context,     set_module_slot, scratch_mark,
                            scratch_allocate, scratch_release, fatal_error};
const HostVariableOps kVariableOps = {variable_table, set_character, set_numeric};

HostTaskContext* ReferenceHost::task() { return &impl_->tasks.current().context; }
void ReferenceHost::new_task() { impl_->tasks.start_new(); }

// Guards nest: the outer one is put back on both paths, so t_fatal never keeps the address of this
// frame's jmp_buf after the return. setjmp returns 0 on the first pass and 1 when raise_fatal
// jumps back.
bool ReferenceHost::run_guarded(void (*fn)(void*), void* ctx) {
  std::jmp_buf here;
  std::jmp_buf* outer = t_fatal.guard;
  t_fatal.guard = &here;
  t_fatal.raised = false;
  bool completed = true;
  if (setjmp(here) == 0) {
    fn(ctx);
  } else {
    completed = false;
  }
  t_fatal.guard = outer;
  return completed;
}

// These three read the calling thread's record, so they must be asked on the thread that made the
// guarded call. Condition and detail keep their old values until the next fatal error.
bool ReferenceHost::fatal_raised() const { return t_fatal.raised; }
int32_t ReferenceHost::fatal_condition() const { return t_fatal.condition; }
int64_t ReferenceHost::fatal_detail() const { return t_fatal.detail; }

uint64_t ReferenceHost::scratch_in_use() const { return impl_->scratch.used; }
uint64_t ReferenceHost::scratch_peak() const { return impl_->scratch.peak; }

// A variable of the other kind reads as absent, not converted.
std::optional<std::string> ReferenceHost::character_variable(std::string_view name) const {
  const HostVariableTable::Variable* v = variable(*impl_, name);
  if (!v || !v->character) return std::nullopt;
  return v->text;
}
std::optional<double> ReferenceHost::numeric_variable(std::string_view name) const {
  const HostVariableTable::Variable* v = variable(*impl_, name);
  if (!v || v->character) return std::nullopt;
  return v->number;
}
std::optional<int> ReferenceHost::variable_scope(std::string_view name) const {
  const HostVariableTable::Variable* v = variable(*impl_, name);
  if (!v) return std::nullopt;
  return v->scope;
}

}  // namespace luma::host
