// The facts of a boot in flat form, for kivsim explain, which compares
// thousands of boots of one board with one boot of the board as it is.
// Each section of facts is kept as the numbers, bytes and names the
// platform holds after the boot, not as text: two boots are compared
// section by section without formatting anything, and text is made only
// for what differs, by the sections' own facts (section.h), then compared
// as CompareFacts compares it. The changes are those CompareFacts finds
// between the two boots' FactsOf, in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "facts.h"

namespace kivsim {

struct FlatFacts {
    // How the run ended (the section "outcome").
    struct Ending {
        sim::OutcomeKind kind = sim::OutcomeKind::Running;
        uint32_t code = 0;
        uint16_t port = 0;
        uint64_t value = 0;
        std::string reason;
        std::string stage;
        bool entry_returned = false;
        uint64_t entry_status = 0;
        bool operator==(const Ending&) const = default;
    };
    struct PostCode {
        uint32_t value = 0;
        std::string context;
        bool operator==(const PostCode&) const = default;
    };
    struct Token {
        uint64_t number = 0;
        bool held = false;  // the database holds it
        sim::TokenType type = sim::TokenType::U8;
        uint64_t value = 0;
        std::vector<uint8_t> buffer;
        bool operator==(const Token&) const = default;
    };
    struct Flash {
        sim::FlashOperation::Kind kind = sim::FlashOperation::Erase;
        uint32_t address = 0, length = 0;
        bool operator==(const Flash&) const = default;
    };
    struct Stray {
        sim::AccessKind kind = sim::AccessKind::IoRead;
        uint8_t size = 0;
        uint64_t address = 0, value = 0;
        std::string context;
        bool operator==(const Stray&) const = default;
    };
    struct Rule {
        sim::Rule rule = sim::Rule::SataWriteLocked;
        uint64_t address = 0, value = 0;
        std::string context;
        bool operator==(const Rule&) const = default;
    };

    Ending ending;
    std::vector<PostCode> post_codes;
    std::vector<std::string> messages;
    std::vector<std::array<uint8_t, 16>> protocols;  // by GUID, in order
    std::vector<MmioBaseAnswer> mmio_base;
    bool calls = false;           // the board makes calls (always put in text)
    std::vector<uint8_t> record;  // empty without the record
    std::vector<Token> tokens;    // those the driver wrote, by number
    std::vector<sim::S3Entry> s3;
    std::vector<Flash> flash;
    std::vector<RegisterKey> registers;      // those written, by space, bus and address
    std::vector<uint64_t> values;            // of each, at its width
    std::vector<RegisterKey> first_written;  // the baseline's, in the order first written
    std::vector<Stray> strays;
    std::vector<Rule> rules;
    uint64_t rule_count = 0;
};

// From a platform the recorder watched during the boot; asks GetMmioBase
// (AskMmioBase), as Analyze does. `baseline`: the facts of the board as it
// is, whose order of the registers a boot that wrote the same ones first in
// the same order takes without sorting them again.
FlatFacts FlatFactsOf(sim::BoardPlatform& platform, const sim::BootResult& result,
                      const Recorder& recorder, const FlatFacts* baseline = nullptr);

// The boot of the board as it is, in flat form and as text.
class FactBaseline {
  public:
    FactBaseline(sim::BoardPlatform& platform, const sim::BootResult& result,
                 const Recorder& recorder);

    // What differs in a boot from the baseline, as CompareFacts of the two
    // boots' FactsOf finds it; the platform as the boot left it.
    std::vector<FactChange> Compare(sim::BoardPlatform& platform, const sim::BootResult& result,
                                    const Recorder& recorder) const;

    const std::vector<FactSection>& Text() const { return text_; }

  private:
    // A register as the facts key and name it, made once per register.
    struct Named {
        std::string key, name;
        bool exact = false;  // the key reads back as the register
    };
    const Named& NameOf(const RegisterKey& key) const;
    // The changes of the registers `was` of the baseline and `now` of the
    // boot (indexes, each in register order), straight from their numbers;
    // false, and nothing added, where a key would not read back as its
    // register (then the text is compared instead).
    bool RegisterChanges(const std::vector<size_t>& was, const FlatFacts& boot,
                         const std::vector<size_t>& now, std::vector<FactChange>& out) const;

    FlatFacts flat_;
    std::vector<FactSection> text_;
    mutable std::map<RegisterKey, Named> names_;
};

}  // namespace kivsim
