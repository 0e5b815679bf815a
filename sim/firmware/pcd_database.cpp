/*
 * Serves the platform's PCD and hook protocols from host objects. The protocol functions get no
 * object argument, so each call finds its database or hook through the current firmware, where the
 * constructors register them. Tokens live in a vector sorted by number, with a lazily rebuilt
 * index for low numbers. Set and SetBuffer prepare tokens without a trace, while Get, GetPointer
 * and Put, reached through the entry points, log each access and record it. An object must be
 * constructed before its Install publishes the protocol, and has to outlive the calls made through
 * it.
 */
#include "firmware/pcd_database.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "firmware/firmware_internal.h"
#include "kiv/guids.h"

namespace sim {
namespace {

// Looked up on every call, so the same function pointers serve another database once a different
// firmware is made current.
PcdDatabase& Db() {
    return PcdDatabase::Current();
}

EFIAPI uint8_t Get8(uint64_t t) {
    return static_cast<uint8_t>(Db().Get("PcdGet8", t, TokenType::U8));
}
EFIAPI uint16_t Get16(uint64_t t) {
    return static_cast<uint16_t>(Db().Get("PcdGet16", t, TokenType::U16));
}
EFIAPI uint32_t Get32(uint64_t t) {
    return static_cast<uint32_t>(Db().Get("PcdGet32", t, TokenType::U32));
}
EFIAPI uint64_t Get64(uint64_t t) {
    return Db().Get("PcdGet64", t, TokenType::U64);
}
EFIAPI void* GetPtr(uint64_t t) {
    return Db().GetPointer(t);
}
EFIAPI uint8_t GetBool(uint64_t t) {
    // Get doesn't reduce booleans, so a token set to 2 would come back as 2; the caller is given
    // 1, while the trace shows the held value.
    return Db().Get("PcdGetBool", t, TokenType::Bool) != 0 ? 1 : 0;
}
// Goes by the token's own type and gives 0 for an unknown token. Unlike the getters, it leaves no
// entry in reads_ or the trace.
EFIAPI uint64_t GetSize(uint64_t t) {
    const Token* token = Db().Find(t);
    if (token == nullptr) return 0;
    switch (token->type) {
        case TokenType::U8:
        case TokenType::Bool:
            return 1;
        case TokenType::U16:
            return 2;
        case TokenType::U32:
            return 4;
        case TokenType::U64:
            return 8;
        case TokenType::Pointer:
            return token->buffer.size();
    }
    return 0;
}
EFIAPI efi::Status Set8(uint64_t t, uint8_t v) {
    return Db().Put("PcdSet8", t, TokenType::U8, v);
}
EFIAPI efi::Status Set16(uint64_t t, uint16_t v) {
    return Db().Put("PcdSet16", t, TokenType::U16, v);
}
EFIAPI efi::Status Set32(uint64_t t, uint32_t v) {
    return Db().Put("PcdSet32", t, TokenType::U32, v);
}
EFIAPI efi::Status Set64(uint64_t t, uint64_t v) {
    return Db().Put("PcdSet64", t, TokenType::U64, v);
}
EFIAPI efi::Status SetBool(uint64_t t, uint8_t v) {
    return Db().Put("PcdSetBool", t, TokenType::Bool, v);
}
// Accepts any SKU and ignores it: tokens have a single value here, and the call isn't recorded.
EFIAPI void SetSku(uint64_t) {}

// The token-space members are not used by this platform's drivers.
template <typename R, typename... A>
EFIAPI R Unused(A...) {
    Firmware::Current().Record("Pcd (token-space member)", "not provided", efi::kUnsupported);
    return R{};
}

EFIAPI efi::Status HookCall(efi::BootServices* bs, efi::PlatformHookRecord* record, uint32_t id) {
    return PlatformHook::Current().Invoke(bs, record, id);
}

}  // namespace

std::string_view TokenTypeName(TokenType type) {
    switch (type) {
        case TokenType::U8:
            return "u8";
        case TokenType::U16:
            return "u16";
        case TokenType::U32:
            return "u32";
        case TokenType::U64:
            return "u64";
        case TokenType::Bool:
            return "bool";
        case TokenType::Pointer:
            return "pointer";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that
    // compilers can warn when a new TokenType lacks a name.
    return "?";
}

PcdDatabase::PcdDatabase(Firmware& firmware) : firmware_(firmware) {
    auto& p = protocol_;
    p.setSku = SetSku;
    p.get8 = Get8;
    p.get16 = Get16;
    p.get32 = Get32;
    p.get64 = Get64;
    p.getPtr = GetPtr;
    p.getBool = GetBool;
    p.getSize = GetSize;
    p.get8Ex = Unused<uint8_t, const efi::Guid*, uint64_t>;
    p.get16Ex = Unused<uint16_t, const efi::Guid*, uint64_t>;
    p.get32Ex = Unused<uint32_t, const efi::Guid*, uint64_t>;
    p.get64Ex = Unused<uint64_t, const efi::Guid*, uint64_t>;
    p.getPtrEx = Unused<void*, const efi::Guid*, uint64_t>;
    p.getBoolEx = Unused<uint8_t, const efi::Guid*, uint64_t>;
    p.getSizeEx = Unused<uint64_t, const efi::Guid*, uint64_t>;
    p.set8 = Set8;
    p.set16 = Set16;
    p.set32 = Set32;
    p.set64 = Set64;
    p.setPtr = Unused<efi::Status, uint64_t, uint64_t*, void*>;
    p.setBool = SetBool;
    p.set8Ex = Unused<efi::Status, const efi::Guid*, uint64_t, uint8_t>;
    p.set16Ex = Unused<efi::Status, const efi::Guid*, uint64_t, uint16_t>;
    p.set32Ex = Unused<efi::Status, const efi::Guid*, uint64_t, uint32_t>;
    p.set64Ex = Unused<efi::Status, const efi::Guid*, uint64_t, uint64_t>;
    p.setPtrEx = Unused<efi::Status, const efi::Guid*, uint64_t, uint64_t*, void*>;
    p.setBoolEx = Unused<efi::Status, const efi::Guid*, uint64_t, uint8_t>;
    p.callbackOnSet = Unused<efi::Status, const efi::Guid*, uint64_t, void*>;
    p.cancelCallback = Unused<efi::Status, const efi::Guid*, uint64_t, void*>;
    p.getNextToken = Unused<efi::Status, const efi::Guid*, uint64_t*>;
    p.getNextTokenSpace = Unused<efi::Status, const efi::Guid**>;
    // Registers the object for the entry points' lookup. Drivers can't find the protocol until
    // Install is called.
    firmware_.SetPcd(this);
}

PcdDatabase::~PcdDatabase() {
    // A database constructed later may have taken this one's place, and its registration must
    // stay.
    if (firmware_.Pcd() == this) firmware_.SetPcd(nullptr);
}

PcdDatabase& PcdDatabase::Current() {
    PcdDatabase* pcd = Firmware::Current().Pcd();
    if (pcd == nullptr) throw std::logic_error("PCD protocol called with no database");
    return *pcd;
}

void PcdDatabase::Install() {
    firmware_.Install(&handle_, efi::kPcdProtocolGuid, &protocol_);
}

void PcdDatabase::Uninstall() {
    // handle_ is filled in by Install; while it is null there is nothing to remove.
    if (handle_ != nullptr) firmware_.Uninstall(handle_, efi::kPcdProtocolGuid, &protocol_);
}

// Finds or creates the entry for a token and keeps the vector sorted. Tokens added in ascending
// order are simply appended; with 5 and 9 present, 7 goes through the binary search and is
// inserted before 9. The reference lasts only until the next insertion, which may move the
// entries.
Token& PcdDatabase::Slot(uint64_t token) {
    // An insertion shifts the positions the dense index holds, so it must be rebuilt before its
    // next use.
    dense_stale_ = true;
    if (tokens_.empty() || tokens_.back().first < token) {
        if (tokens_.capacity() == 0) tokens_.reserve(512);
        return tokens_.emplace_back(token, Token{}).second;
    }
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), token,
                               [](const auto& t, uint64_t n) { return t.first < n; });
    if (it == tokens_.end() || it->first != token) it = tokens_.emplace(it, token, Token{});
    return it->second;
}

// Replaces the whole entry, type and buffer included, whereas Put keeps the type of an existing
// token.
void PcdDatabase::Set(uint64_t token, TokenType type, uint64_t value) {
    Slot(token) = Token{type, value, {}};
}

void PcdDatabase::SetBuffer(uint64_t token, std::vector<uint8_t> bytes) {
    Slot(token) = Token{TokenType::Pointer, 0, std::move(bytes)};
    // Forgets the address handed out earlier, so the next GetPointer copies the new bytes to fresh
    // memory. The old copy stays in the arena for callers that still hold it.
    pointer_memory_.erase(token);
}

// Looks a token up by direct indexing; the token must be below kDenseTokens. The index is rebuilt
// here and not in Slot, so a long run of Set calls costs one rebuild.
const Token* PcdDatabase::FindDense(uint64_t token) const {
    if (dense_stale_) {
        dense_.assign(kDenseTokens, 0);
        // Stores position + 1, leaving 0 to mean no such token: with tokens 3 and 7, dense_[7] is
        // 2 and leads to tokens_[1]. The loop can stop at the first large token because the vector
        // is sorted.
        for (size_t i = 0; i < tokens_.size() && tokens_[i].first < kDenseTokens; ++i)
            dense_[tokens_[i].first] = static_cast<uint32_t>(i + 1);
        dense_stale_ = false;
    }
    const uint32_t at = dense_[token];
    return at == 0 ? nullptr : &tokens_[at - 1].second;
}

// Returns null for an unknown token. The pointer goes stale when Slot next inserts an entry.
const Token* PcdDatabase::Find(uint64_t token) const {
    if (token < kDenseTokens) return FindDense(token);
    auto it = std::lower_bound(tokens_.begin(), tokens_.end(), token,
                               [](const auto& t, uint64_t n) { return t.first < n; });
    return it == tokens_.end() || it->first != token ? nullptr : &it->second;
}

// The service called decides the width, not the token's type: a token holding 0x1234 reads as 0x34
// through PcdGet8. An unknown token reads as 0, and is logged in reads_ all the same.
uint64_t PcdDatabase::Get(const char* service, uint64_t token, TokenType as) {
    reads_.push_back(token);
    const Token* t = Find(token);
    uint64_t value = t ? t->value : 0;
    switch (as) {
        case TokenType::U8:
            value &= 0xFF;
            break;
        case TokenType::U16:
            value &= 0xFFFF;
            break;
        case TokenType::U32:
            value &= 0xFFFFFFFF;
            break;
        default:
            break;
    }
    // The lambda captures nothing and works from the two stored numbers, because the text is made
    // only when the trace is read, and the token may have changed by then.
    firmware_.Record(service,
                     Lazy(
                         [](const ServiceArguments& a) {
                             return fmt::format("token {} -> {:#x}", a.value[0], a.value[1]);
                         },
                         token, value),
                     0, false);
    return value;
}

// Gives the address of a copy in the firmware's arena, made at the first request. Later requests
// return the same address, so what a caller writes there is still seen. A token that is unknown or
// not a pointer gives null.
void* PcdDatabase::GetPointer(uint64_t token) {
    reads_.push_back(token);
    const Token* t = Find(token);
    uint8_t* at = nullptr;
    if (t != nullptr && t->type == TokenType::Pointer) {
        auto it = pointer_memory_.find(token);
        if (it == pointer_memory_.end()) {
            // An empty buffer still reserves one byte, so the request is never for zero bytes.
            at = firmware_.ReserveMemory(std::max<size_t>(t->buffer.size(), 1));
            if (!t->buffer.empty()) std::memcpy(at, t->buffer.data(), t->buffer.size());
            pointer_memory_[token] = at;
        } else {
            at = it->second;
        }
    }
    firmware_.Record("PcdGetPtr",
                     Lazy(
                         [](const ServiceArguments& a) {
                             return fmt::format("token {} -> {:#x}", a.value[0], a.value[1]);
                         },
                         token, Value(at)),
                     0, false);
    return at;
}

// Succeeds for any token, creating an unknown one with the type of the service used. An existing
// token keeps its type and takes the value at full width, so 0x1234 put into a U8 token by
// PcdSet16 still reads as 0x34 through PcdGet8.
efi::Status PcdDatabase::Put(const char* service, uint64_t token, TokenType type, uint64_t value) {
    // The value as the caller passed it is recorded; a boolean token holds 0 or 1.
    writes_.push_back({token, value});
    // PcdSetBool with 5 makes the token hold 1, while writes_ and the trace show 5.
    const uint64_t held = type == TokenType::Bool ? (value != 0 ? 1 : 0) : value;
    Token* t = const_cast<Token*>(Find(token));
    if (t == nullptr) {
        Slot(token) = Token{type, held, {}};
    } else {
        // Changing the value in place moves no entry, so the dense index stays valid; going
        // through Slot would force a rebuild.
        t->value = held;
    }
    firmware_.Record(service,
                     Lazy(
                         [](const ServiceArguments& a) {
                             return fmt::format("token {} <- {:#x}", a.value[0], a.value[1]);
                         },
                         token, value),
                     efi::kSuccess);
    return efi::kSuccess;
}

PlatformHook::PlatformHook(Firmware& firmware, Action action)
    : firmware_(firmware), action_(std::move(action)) {
    protocol_.call = HookCall;
    firmware_.SetHook(this);
}

PlatformHook::~PlatformHook() {
    if (firmware_.Hook() == this) firmware_.SetHook(nullptr);
}

PlatformHook& PlatformHook::Current() {
    PlatformHook* hook = Firmware::Current().Hook();
    if (hook == nullptr) throw std::logic_error("platform hook called with no hook");
    return *hook;
}

void PlatformHook::Install() {
    // The handle is local and starts null, so each call asks for a new one and doesn't keep it.
    efi::Handle handle = nullptr;
    firmware_.Install(&handle, efi::kPlatformHookProtocolGuid, &protocol_);
}

efi::Status PlatformHook::Invoke(efi::BootServices* bs, efi::PlatformHookRecord* record,
                                 uint32_t id) {
    // A null record is allowed and counts as argument 0 with no data.
    Call call{bs, record ? record->argument : 0, record ? record->data : nullptr, id};
    // Logged before the action runs, so the entry is there even if the action throws. The trace
    // line comes after the action, because it needs the status; services the action calls are
    // therefore traced ahead of it.
    calls_.push_back(call);
    // A hook constructed with an empty action just records its calls and reports success.
    const efi::Status status = action_ ? action_(call) : efi::kSuccess;
    firmware_.Record("PlatformHook",
                     Lazy(
                         [](const ServiceArguments& a) {
                             return fmt::format("id={:#x} argument={:#x} data={:#x}", a.value[0],
                                                a.value[1], a.value[2]);
                         },
                         id, call.argument, Value(call.data)),
                     status);
    return status;
}

}  // namespace sim
