// Events and task priority levels: creation, signalling, groups, and the
// dispatch of notify functions whenever the TPL drops below theirs.
#include <fmt/format.h>

#include <algorithm>

#include "firmware/firmware_internal.h"

namespace sim {

// Closed events are still found, since their records stay in the list; callers must check closed
// themselves.
EventRecord* Firmware::FindEvent(efi::Event event) {
    for (auto& e : events_) {
        if (e.get() == event) return e.get();
    }
    return nullptr;
}

efi::Status Firmware::CreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                                    const void* context, const efi::Guid* group,
                                    efi::Event* event) {
    // The group's name is taken now; the rest becomes text when read.
    auto args = [&](efi::Event made) {
        // Type and TPL share one value, type in the upper half: type 0x200 at TPL 8 is stored as
        // 0x20000000008. Pointers are converted during the call, because host pointers are
        // numbered in the order they are first seen.
        return Lazy(
            [](const ServiceArguments& a) {
                std::string text = fmt::format("type={:#x} tpl={} notify={} context={} group={}",
                                               a.value[0] >> 32, a.value[0] & 0xFFFFFFFF,
                                               PtrText(a.value[1]), PtrText(a.value[2]), a.text);
                if (a.value[3] != 0) text += " -> " + PtrText(a.value[3]);
                return text;
            },
            uint64_t{type} << 32 | tpl, Value(reinterpret_cast<const void*>(notify)),
            Value(context), Value(made), group ? GuidName(*group) : "none");
    };
    // Only events with a notify function need one, at a TPL strictly between application and high
    // level; for other types both are ignored.
    const bool notifies = (type & (efi::kEvtNotifySignal | efi::kEvtNotifyWait)) != 0;
    if (event == nullptr || (notifies && (notify == nullptr || tpl <= efi::kTplApplication ||
                                          tpl >= efi::kTplHighLevel))) {
        Record("CreateEventEx", args(nullptr), efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    auto record = std::make_unique<EventRecord>();
    record->type = type;
    record->notify_tpl = tpl;
    record->notify = notify;
    record->context = const_cast<void*>(context);
    if (group != nullptr) record->group = *group;
    record->created_at_ns = machine_.NowNs();
    *event = record.get();
    // The record's address is the event handle, so records are held by pointer and stay put when
    // the vector grows.
    events_.push_back(std::move(record));
    Record("CreateEventEx", args(*event), efi::kSuccess);
    return efi::kSuccess;
}

efi::Status Firmware::SignalEvent(efi::Event event) {
    EventRecord* e = FindEvent(event);
    if (e == nullptr || e->closed) return efi::kInvalidParameter;
    // Signalling one member signals its whole group, not just that event.
    if (e->group) {
        SignalGroup(*e->group);
    } else if ((e->type & efi::kEvtNotifySignal) != 0) {
        // Pending is a flag, not a count: two signals while the TPL holds the event back lead to
        // one notify call.
        e->pending = true;
        Dispatch();
    }
    return efi::kSuccess;
}

void Firmware::SignalGroup(const efi::Guid& group) {
    for (auto& e : events_) {
        if (!e->closed && e->group && *e->group == group && (e->type & efi::kEvtNotifySignal)) {
            e->pending = true;
        }
    }
    // Dispatch waits until every member is marked, so that TPL decides the order across the group
    // rather than position in the list.
    Dispatch();
}

efi::Status Firmware::CloseEvent(efi::Event event) {
    EventRecord* e = FindEvent(event);
    if (e == nullptr || e->closed) {
        Record("CloseEvent",
               Lazy([](const ServiceArguments& a) { return PtrText(a.value[0]); }, Value(event)),
               efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    e->closed = true;
    // A notification still waiting is cancelled, so the function is not called after the close.
    e->pending = false;
    Record("CloseEvent",
           Lazy([](const ServiceArguments& a) { return PtrText(a.value[0]); }, Value(event)),
           efi::kSuccess);
    return efi::kSuccess;
}

void Firmware::Fire(EventRecord& e) {
    // Cleared before the call so that a notify function can signal its own event again and have it
    // run once more.
    e.pending = false;
    ++e.fired;
    const efi::Tpl saved = tpl_;
    tpl_ = e.notify_tpl;
    e.notify(&e, e.context);
    // Set directly, without RestoreTpl: the loop in Dispatch that called this picks up whatever
    // became pending meanwhile.
    tpl_ = saved;
}

// Runs pending notify functions whose TPL is above the current one, highest
// TPL first, in creation order within a TPL.
void Firmware::Dispatch() {
    // Each round scans afresh, because a notify function may create, signal or close events. With
    // the TPL at 4 and events pending at 8, 16 and 16, the earlier 16 runs first, then the other
    // 16, then 8.
    for (;;) {
        EventRecord* next = nullptr;
        for (auto& e : events_) {
            if (e->pending && !e->closed && e->notify_tpl > tpl_ &&
                (next == nullptr || e->notify_tpl > next->notify_tpl)) {
                next = e.get();
            }
        }
        if (next == nullptr) return;
        Fire(*next);
    }
}

efi::Tpl Firmware::RaiseTpl(efi::Tpl tpl) {
    const efi::Tpl old = tpl_;
    // A request below the current TPL changes nothing: asking for 4 at 16 stays at 16 and returns
    // 16.
    tpl_ = std::max(tpl_, tpl);
    return old;
}

void Firmware::RestoreTpl(efi::Tpl tpl) {
    // The TPL must drop before dispatching, or the events held back by the old level would still
    // be skipped.
    tpl_ = tpl;
    Dispatch();
}

}  // namespace sim
