/*
 * Holds one simulated firmware together: it maps the pool arena, fills the service tables and
 * tracks which firmware their entry points act on. The constructor makes the new object current
 * and the destructor hands over to the one before, so nested firmwares have to end in reverse
 * order. Save copies the state by value, and Restore writes it back into the same object, so
 * surviving handles and events keep their addresses. The PCD database, hook and printer are saved
 * as bare pointers and must still exist when a restored firmware uses them.
 */
#include "firmware/firmware.h"

#include <cstring>
#include <stdexcept>

#include "firmware/firmware_internal.h"

namespace sim {
namespace {

// The firmware whose services the tables' entry points serve.
Firmware* gFirmware = nullptr;

}  // namespace

Firmware::Firmware(Machine& machine, uint32_t revision) : machine_(machine), previous_(gFirmware) {
    arena_ = MapPoolArena(machine_);
    InitServiceTables(revision, system_table_, boot_services_, runtime_services_);
    gFirmware = this;
}

Firmware::~Firmware() {
    gFirmware = previous_;
    ReleasePoolArena(arena_, arena_used_);
}

Firmware& Firmware::Current() {
    if (gFirmware == nullptr) throw std::logic_error("firmware service called with no firmware");
    return *gFirmware;
}

Firmware* Firmware::MakeCurrent() {
    Firmware* previous = gFirmware;
    gFirmware = this;
    return previous;
}

void Firmware::Restore(Firmware* previous) {
    // Takes what MakeCurrent returned. Null is accepted and leaves no firmware current, so the
    // next call to Current throws.
    gFirmware = previous;
}

struct Firmware::Saved {
    efi::SystemTable system_table;
    efi::BootServices boot_services;
    efi::RuntimeServices runtime_services;
    std::vector<efi::ConfigurationTable> config_tables;
    std::vector<uint8_t> arena;  // the bytes in use
    std::vector<PoolAllocation> allocations;
    unsigned allocation_calls, fail_allocation_at;
    std::vector<uint64_t> handles;  // what each handle holds
    std::vector<Installation> installations;
    std::map<efi::Guid, efi::Status> fail_install;
    std::vector<efi::Guid> refused_installs;
    std::vector<EventRecord> events;
    efi::Tpl tpl;
    std::map<std::pair<std::u16string, efi::Guid>, Variable> variables;
    std::vector<VariableRead> variable_reads;
    std::map<const void*, unsigned> pointer_names;
    PcdDatabase* pcd;
    PlatformHook* hook;
    DebugPrint* printer;
};

std::shared_ptr<const Firmware::Saved> Firmware::Save() const {
    auto s = std::make_shared<Saved>();
    s->system_table = system_table_;
    s->boot_services = boot_services_;
    s->runtime_services = runtime_services_;
    s->config_tables = config_tables_;
    // Copies just the used prefix: with 0x300 bytes in use, 768 bytes are saved and not the 16 MiB
    // arena.
    s->arena.assign(arena_, arena_ + arena_used_);
    s->allocations = allocations_;
    s->allocation_calls = allocation_calls_;
    s->fail_allocation_at = fail_allocation_at_;
    // The vector owns its handles through unique_ptr and can't be copied, so the values they point
    // at are.
    for (const auto& h : handles_)
        s->handles.push_back(*h);
    s->installations = installations_;
    s->fail_install = fail_install_;
    s->refused_installs = refused_installs_;
    for (const auto& e : events_)
        s->events.push_back(*e);
    s->tpl = tpl_;
    s->variables = variables_;
    s->variable_reads = variable_reads_;
    s->pointer_names = pointer_names_;
    s->pcd = pcd_;
    s->hook = hook_;
    s->printer = printer_;
    return s;
}

void Firmware::Restore(const Saved& s) {
    // Handles and events are only ever added: those made since the save go.
    if (handles_.size() < s.handles.size() || events_.size() < s.events.size()) {
        // Thrown before the first assignment, so a refused restore changes nothing.
        throw std::logic_error("firmware restored with fewer handles or events than it saved");
    }
    system_table_ = s.system_table;
    boot_services_ = s.boot_services;
    runtime_services_ = s.runtime_services;
    config_tables_ = s.config_tables;
    // Assigning the vector may move its storage, which would leave the saved table pointing at the
    // old place.
    if (!config_tables_.empty()) system_table_.configurationTable = config_tables_.data();
    // The pool as a fresh arena holds it: the saved bytes, and zeros over
    // what was used since (and the slack beyond, as ReleasePoolArena clears).
    ClearPoolArena(arena_, s.arena.size(), arena_used_);
    if (!s.arena.empty()) std::memcpy(arena_, s.arena.data(), s.arena.size());
    // Has to follow the clearing, which needs the old count: with 0x100 bytes saved and 0x500 now
    // used, 0x100 up to 0x500 is zeroed first.
    arena_used_ = s.arena.size();
    allocations_ = s.allocations;
    allocation_calls_ = s.allocation_calls;
    fail_allocation_at_ = s.fail_allocation_at;
    // After the check above this can only shrink the vector. Survivors are then overwritten in
    // place, because callers hold their addresses.
    handles_.resize(s.handles.size());
    for (size_t i = 0; i < handles_.size(); ++i)
        *handles_[i] = s.handles[i];
    installations_ = s.installations;
    fail_install_ = s.fail_install;
    refused_installs_ = s.refused_installs;
    events_.resize(s.events.size());
    for (size_t i = 0; i < events_.size(); ++i)
        *events_[i] = s.events[i];
    tpl_ = s.tpl;
    variables_ = s.variables;
    variable_reads_ = s.variable_reads;
    pointer_names_ = s.pointer_names;
    pcd_ = s.pcd;
    hook_ = s.hook;
    printer_ = s.printer;
    gFirmware = this;
}

}  // namespace sim
