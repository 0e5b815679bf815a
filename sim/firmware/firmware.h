// The simulated UEFI firmware the driver runs under: a system table with
// real boot-services and runtime-services tables, pool memory below 4 GiB,
// the protocol database, events with TPLs and groups, the configuration
// table and the variable store. Every service call is recorded in the
// machine's trace with its arguments and status.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/guid_text.h"
#include "machine/machine.h"
#include "uefi/system_table.h"

namespace sim {

class PcdDatabase;
class PlatformHook;
class DebugPrint;

struct PoolAllocation {
    uint64_t address;
    uint64_t size;
    efi::MemoryType type;
    bool freed;
};

struct Installation {
    efi::Handle handle;
    efi::Guid protocol;
    void* interface;
    bool removed;
};

struct EventRecord {
    uint32_t type;
    efi::Tpl notify_tpl;
    efi::EventNotify notify;
    void* context;
    std::optional<efi::Guid> group;
    bool closed = false;
    bool pending = false;
    std::vector<efi::Guid> notify_protocols;
    unsigned fired = 0;
    uint64_t created_at_ns = 0;
};

struct Variable {
    uint32_t attributes;
    std::vector<uint8_t> data;
};

// One GetVariable call as the firmware answered it.
struct VariableRead {
    std::u16string name;
    efi::Guid guid;
    uint64_t offered;  // the caller's buffer size
    uint64_t size;     // the variable's size (0: no such variable)
    efi::Status status;
};

class Firmware {
  public:
    static constexpr uint64_t kArenaSize = 16u << 20;

    explicit Firmware(Machine& machine, uint32_t system_table_revision = efi::kRevision2_70);
    ~Firmware();
    Firmware(const Firmware&) = delete;
    Firmware& operator=(const Firmware&) = delete;

    static Firmware& Current();
    // Makes this firmware the one whose services the tables' entry points
    // serve; returns the one that was current.
    Firmware* MakeCurrent();
    static void Restore(Firmware* previous);

    efi::SystemTable* SystemTable() { return &system_table_; }
    efi::BootServices* BootServices() { return &boot_services_; }
    efi::RuntimeServices* RuntimeServices() { return &runtime_services_; }
    Machine& machine() { return machine_; }

    // --- pool ----------------------------------------------------------------
    const std::vector<PoolAllocation>& Allocations() const { return allocations_; }
    const PoolAllocation* AllocationAt(const void* address) const;
    // Memory of the platform itself (HOB lists, other drivers' data): taken
    // from the same arena, zero-filled, not counted as an allocation.
    uint8_t* ReserveMemory(uint64_t size);
    // Makes the n-th AllocatePool from now on (1 = the next) fail.
    void FailAllocation(unsigned nth) { fail_allocation_at_ = allocation_calls_ + nth; }
    // AllocatePool calls so far, failed ones included.
    unsigned AllocationCalls() const { return allocation_calls_; }

    // --- protocols -----------------------------------------------------------
    efi::Handle NewHandle();
    efi::Status Install(efi::Handle* handle, const efi::Guid& protocol, void* interface);
    efi::Status Uninstall(efi::Handle handle, const efi::Guid& protocol, void* interface);
    void* Locate(const efi::Guid& protocol) const;
    const std::vector<Installation>& Installations() const { return installations_; }
    std::vector<Installation> InstallationsOn(efi::Handle handle) const;
    // Makes every installation of the protocol fail with the status.
    void FailInstall(const efi::Guid& protocol, efi::Status status) {
        fail_install_[protocol] = status;
    }
    // Installations refused that way, in order.
    const std::vector<efi::Guid>& RefusedInstalls() const { return refused_installs_; }

    // --- events --------------------------------------------------------------
    const std::vector<std::unique_ptr<EventRecord>>& Events() const { return events_; }
    // Signals every open event of the group, as the platform's ReadyToBoot does.
    void SignalGroup(const efi::Guid& group);
    efi::Tpl CurrentTpl() const { return tpl_; }

    // --- configuration table and variables ------------------------------------
    void AddConfigurationTable(const efi::Guid& guid, void* table);
    void SetVariable(const std::u16string& name, const efi::Guid& guid, uint32_t attributes,
                     std::vector<uint8_t> data);
    const std::map<std::pair<std::u16string, efi::Guid>, Variable>& Variables() const {
        return variables_;
    }
    const std::vector<VariableRead>& VariableReads() const { return variable_reads_; }

    // --- platform protocols served through this firmware ---------------------
    PcdDatabase* Pcd() const { return pcd_; }
    void SetPcd(PcdDatabase* pcd) { pcd_ = pcd; }
    PlatformHook* Hook() const { return hook_; }
    void SetHook(PlatformHook* hook) { hook_ = hook; }
    DebugPrint* Printer() const { return printer_; }
    void SetPrinter(DebugPrint* printer) { printer_ = printer; }

    // --- service implementations (called from the ms_abi entry points) --------
    efi::Status AllocatePool(efi::MemoryType type, uint64_t size, void** buffer);
    efi::Status FreePool(void* buffer);
    efi::Status CreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                              const void* context, const efi::Guid* group, efi::Event* event);
    efi::Status SignalEvent(efi::Event event);
    efi::Status CloseEvent(efi::Event event);
    efi::Status RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event,
                                       void** registration);
    efi::Status LocateProtocol(const efi::Guid* protocol, void* registration, void** interface);
    efi::Status HandleProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface);
    efi::Status GetVariable(const efi::Char16* name, const efi::Guid* guid, uint32_t* attributes,
                            uint64_t* size, void* data);
    efi::Tpl RaiseTpl(efi::Tpl tpl);
    void RestoreTpl(efi::Tpl tpl);

    void Record(std::string name, std::string arguments, uint64_t status, bool has_status = true);
    // A pointer as the trace writes it: addresses in the pool arena (fixed
    // from run to run) in hex, host pointers (handles, events, interfaces,
    // code) as "host#N", numbered in the order this firmware first wrote
    // them, so that two runs of one board give the same text.
    std::string PointerText(const void* pointer);
    // The same as a number for a service call's arguments: a pool address
    // as it is, a host pointer as kHostPointer | its handle number.
    uint64_t PointerValue(const void* pointer);
    static std::string PointerValueText(uint64_t value);
    static constexpr uint64_t kHostPointer = uint64_t{1} << 63;
    // `name` has static storage; the text is made when the call is read.
    void Record(std::string_view name, const ServiceArguments& arguments, uint64_t status,
                bool has_status = true) {
        Record(name, ServiceArguments(arguments), status, has_status);
    }
    void Record(std::string_view name, ServiceArguments&& arguments, uint64_t status,
                bool has_status = true) {
        machine_.RecordService(name, std::move(arguments), status, has_status);
    }
    EventRecord* FindEvent(efi::Event event);

    // Everything a run can change, as it is now: the tables, the pool and its
    // bytes, handles, the protocol database, events, variables and the
    // records. Restore puts it back; handles and events made since the save
    // are destroyed, the earlier ones keep their addresses.
    struct Saved;
    std::shared_ptr<const Saved> Save() const;
    void Restore(const Saved& saved);

  private:
    void Dispatch();
    void Fire(EventRecord& event);

    Machine& machine_;
    efi::SystemTable system_table_{};
    efi::BootServices boot_services_{};
    efi::RuntimeServices runtime_services_{};
    std::vector<efi::ConfigurationTable> config_tables_;

    uint8_t* arena_ = nullptr;
    uint64_t arena_used_ = 0;
    std::vector<PoolAllocation> allocations_;
    unsigned allocation_calls_ = 0;
    unsigned fail_allocation_at_ = 0;

    std::vector<std::unique_ptr<uint64_t>> handles_;
    std::vector<Installation> installations_;
    std::map<efi::Guid, efi::Status> fail_install_;
    std::vector<efi::Guid> refused_installs_;

    std::vector<std::unique_ptr<EventRecord>> events_;
    efi::Tpl tpl_ = efi::kTplApplication;

    std::map<std::pair<std::u16string, efi::Guid>, Variable> variables_;
    std::vector<VariableRead> variable_reads_;
    std::map<const void*, unsigned> pointer_names_;
    PcdDatabase* pcd_ = nullptr;
    PlatformHook* hook_ = nullptr;
    DebugPrint* printer_ = nullptr;
    Firmware* previous_;
};

}  // namespace sim
