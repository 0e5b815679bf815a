// The platform's configuration database behind the PCD protocol: tokens by
// number, each with a type and a value. An unknown token reads as 0 (or a
// null pointer). Every Get and Set is recorded as a service call with the
// token number.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "firmware/firmware.h"
#include "uefi/pcd.h"
#include "uefi/platform_hook.h"

namespace sim {

enum class TokenType { U8, U16, U32, U64, Bool, Pointer };
std::string_view TokenTypeName(TokenType type);

struct Token {
    TokenType type = TokenType::U8;
    uint64_t value = 0;
    std::vector<uint8_t> buffer;  // Pointer tokens
};

class PcdDatabase {
  public:
    explicit PcdDatabase(Firmware& firmware);
    ~PcdDatabase();
    PcdDatabase(const PcdDatabase&) = delete;
    PcdDatabase& operator=(const PcdDatabase&) = delete;

    // Installs the protocol on a handle of its own; Uninstall takes it away
    // (a platform without the protocol).
    void Install();
    void Uninstall();
    efi::PcdProtocol* Protocol() { return &protocol_; }

    void Set(uint64_t token, TokenType type, uint64_t value);
    void SetBuffer(uint64_t token, std::vector<uint8_t> bytes);
    const Token* Find(uint64_t token) const;
    // Every token, by number.
    const std::vector<std::pair<uint64_t, Token>>& Tokens() const { return tokens_; }
    // Token numbers in the order they were read, and written.
    const std::vector<uint64_t>& Reads() const { return reads_; }
    const std::vector<std::pair<uint64_t, uint64_t>>& Writes() const { return writes_; }

    // The database of the current firmware.
    static PcdDatabase& Current();
    // `service` names the protocol member as the trace records it ("PcdGet8").
    uint64_t Get(const char* service, uint64_t token, TokenType as);
    void* GetPointer(uint64_t token);
    efi::Status Put(const char* service, uint64_t token, TokenType type, uint64_t value);

    // The database as it is now, and put back (see Firmware::Save).
    struct Saved {
        efi::PcdProtocol protocol;
        std::vector<std::pair<uint64_t, Token>> tokens;
        std::map<uint64_t, uint8_t*> pointer_memory;
        std::vector<uint64_t> reads;
        std::vector<std::pair<uint64_t, uint64_t>> writes;
        efi::Handle handle;
    };
    Saved Save() const { return {protocol_, tokens_, pointer_memory_, reads_, writes_, handle_}; }
    void Restore(const Saved& s) {
        protocol_ = s.protocol;
        tokens_ = s.tokens;
        pointer_memory_ = s.pointer_memory;
        reads_ = s.reads;
        writes_ = s.writes;
        handle_ = s.handle;
        dense_stale_ = true;
    }

  private:
    Firmware& firmware_;
    efi::PcdProtocol protocol_{};
    // Sorted by number: a board's few hundred tokens are set in order, so
    // building the database appends, and a lookup is a binary search.
    Token& Slot(uint64_t token);
    std::vector<std::pair<uint64_t, Token>> tokens_;
    // The driver reads some hundred tokens a boot, all numbered below 1024:
    // those are found by number in `dense_` (1 + the position in tokens_, 0
    // for none), made again on the first lookup after a token was added.
    static constexpr uint64_t kDenseTokens = 1024;
    const Token* FindDense(uint64_t token) const;
    mutable std::vector<uint32_t> dense_;
    mutable bool dense_stale_ = true;
    // Pointer tokens live in platform memory, so their buffers have stable
    // addresses below 4 GiB.
    std::map<uint64_t, uint8_t*> pointer_memory_;
    std::vector<uint64_t> reads_;
    std::vector<std::pair<uint64_t, uint64_t>> writes_;
    efi::Handle handle_ = nullptr;
};

// The platform's hook protocol: the test or board decides what it does.
class PlatformHook {
  public:
    struct Call {
        efi::BootServices* boot_services;
        uint64_t argument;
        void* data;
        uint32_t hook_id;
    };
    using Action = std::function<efi::Status(const Call&)>;

    PlatformHook(Firmware& firmware, Action action = {});
    void SetAction(Action action) { action_ = std::move(action); }
    ~PlatformHook();
    void Install();
    const std::vector<Call>& Calls() const { return calls_; }
    static PlatformHook& Current();
    efi::Status Invoke(efi::BootServices* bs, efi::PlatformHookRecord* record, uint32_t id);

  private:
    Firmware& firmware_;
    Action action_;
    efi::PlatformHookProtocol protocol_{};
    std::vector<Call> calls_;
};

}  // namespace sim
