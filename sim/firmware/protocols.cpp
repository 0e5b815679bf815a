// The protocol database: handles, installations on them, the lookups the
// driver makes, and the events registered to hear of later installations.
#include <fmt/format.h>

#include <algorithm>

#include "firmware/firmware_internal.h"

namespace sim {

// The handle is the address of a separately allocated number, so it stays the same when handles_
// grows and differs from every other handle in the list.
efi::Handle Firmware::NewHandle() {
    handles_.push_back(std::make_unique<uint64_t>(0x48414E44));  // "HAND"
    return handles_.back().get();
}

efi::Status Firmware::Install(efi::Handle* handle, const efi::Guid& protocol, void* interface) {
    const auto [g0, g1] = GuidValues(protocol);
    // Built before a new handle is made, so the trace shows the handle as the caller passed it,
    // null for a new one. The GUID takes two argument slots, 1 and 2, which puts the interface in
    // slot 3.
    auto args = [&, g0 = g0, g1 = g1] {
        return Lazy(
            [](const ServiceArguments& a) {
                return fmt::format("handle={} protocol={} interface={}", PtrText(a.value[0]),
                                   GuidName(GuidAt(a, 1)), PtrText(a.value[3]));
            },
            Value(*handle), g0, g1, Value(interface));
    }();
    // Checked first, so a refused installation leaves the caller's handle as it was and creates
    // none.
    if (auto it = fail_install_.find(protocol); it != fail_install_.end()) {
        refused_installs_.push_back(protocol);
        Record("InstallProtocolInterface", args, it->second);
        return it->second;
    }
    if (*handle != nullptr) {
        // A protocol may be on a handle once, but on any number of different handles. Removed
        // entries do not count, so it can be installed again after Uninstall.
        for (const auto& i : installations_) {
            if (!i.removed && i.handle == *handle && i.protocol == protocol) {
                Record("InstallProtocolInterface", args, efi::kInvalidParameter);
                return efi::kInvalidParameter;
            }
        }
    } else {
        *handle = NewHandle();
    }
    // The entry is added and recorded before events are signalled, so a notify function can
    // already locate the interface and the trace shows the installation ahead of its effects.
    installations_.push_back({*handle, protocol, interface, false});
    Record("InstallProtocolInterface", args, efi::kSuccess);
    // Events registered for this protocol are signalled by each later
    // installation. Notify functions may create events, so pick them first.
    std::vector<EventRecord*> watchers;
    // An event registered twice for the same protocol is still picked once, so it gets one signal
    // per installation.
    for (auto& e : events_) {
        if (!e->closed && std::find(e->notify_protocols.begin(), e->notify_protocols.end(),
                                    protocol) != e->notify_protocols.end()) {
            watchers.push_back(e.get());
        }
    }
    for (EventRecord* e : watchers)
        SignalEvent(e);
    return efi::kSuccess;
}

// The interface pointer must match along with handle and protocol. The entry is marked rather than
// erased, which keeps the others in installation order.
efi::Status Firmware::Uninstall(efi::Handle handle, const efi::Guid& protocol, void* interface) {
    for (auto& i : installations_) {
        if (!i.removed && i.handle == handle && i.protocol == protocol &&
            i.interface == interface) {
            i.removed = true;
            Record("UninstallProtocolInterface", GuidName(protocol), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("UninstallProtocolInterface", GuidName(protocol), efi::kNotFound);
    return efi::kNotFound;
}

// The oldest installation still present wins when several handles carry the protocol. This
// host-side lookup is not recorded, unlike LocateProtocol.
void* Firmware::Locate(const efi::Guid& protocol) const {
    for (const auto& i : installations_) {
        if (!i.removed && i.protocol == protocol) return i.interface;
    }
    return nullptr;
}

// Returns copies, a snapshot that later installations and removals do not change.
std::vector<Installation> Firmware::InstallationsOn(efi::Handle handle) const {
    std::vector<Installation> out;
    for (const auto& i : installations_) {
        if (!i.removed && i.handle == handle) out.push_back(i);
    }
    return out;
}

// The second argument, the registration key, is ignored, so a notify function that passes its key
// gets the oldest installation present and not the one that signalled it.
efi::Status Firmware::LocateProtocol(const efi::Guid* protocol, void*, void** interface) {
    if (protocol == nullptr || interface == nullptr) {
        Record("LocateProtocol", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    for (const auto& i : installations_) {
        if (!i.removed && i.protocol == *protocol) {
            *interface = i.interface;
            const auto [g0, g1] = GuidValues(*protocol);
            Record("LocateProtocol",
                   Lazy(
                       [](const ServiceArguments& a) {
                           return fmt::format("{} -> {}", GuidName(GuidAt(a, 0)),
                                              PtrText(a.value[2]));
                       },
                       g0, g1, Value(i.interface)),
                   efi::kSuccess);
            return efi::kSuccess;
        }
    }
    *interface = nullptr;
    Record("LocateProtocol", GuidName(*protocol), efi::kNotFound);
    return efi::kNotFound;
}

// An unknown handle and a known one without the protocol both give kUnsupported.
efi::Status Firmware::HandleProtocol(efi::Handle handle, const efi::Guid* protocol,
                                     void** interface) {
    for (const auto& i : installations_) {
        if (!i.removed && i.handle == handle && i.protocol == *protocol) {
            *interface = i.interface;
            Record("HandleProtocol", GuidName(*protocol), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("HandleProtocol", GuidName(*protocol), efi::kUnsupported);
    return efi::kUnsupported;
}

// Affects later installations only: an interface already present does not signal the event, so a
// driver must look for it itself.
efi::Status Firmware::RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event,
                                             void** registration) {
    EventRecord* e = FindEvent(event);
    if (protocol == nullptr || registration == nullptr || e == nullptr || e->closed) {
        Record("RegisterProtocolNotify", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    // Added to a list, so one event can watch several protocols.
    e->notify_protocols.push_back(*protocol);
    *registration = e;
    const auto [g0, g1] = GuidValues(*protocol);
    Record("RegisterProtocolNotify",
           Lazy(
               [](const ServiceArguments& a) {
                   return fmt::format("{} event={}", GuidName(GuidAt(a, 0)), PtrText(a.value[2]));
               },
               g0, g1, Value(event)),
           efi::kSuccess);
    return efi::kSuccess;
}

}  // namespace sim
