#include "section.h"

namespace kivsim {

// Each section's row, in its file of sections/.
extern const SectionRow kSummarySection, kNotesSection, kPostCodesSection, kMessagesSection,
    kProtocolsSection, kMmioBaseSection, kCallsSection, kRecordSection, kTokensSection, kS3Section,
    kFlashSection, kRegistersSection, kWritesSection, kStraySection, kViolationsSection,
    kPeekSection, kResumeSection, kTraceSection;

namespace {

// The sections in the order the text report prints them: one line each.
// clang-format off
constexpr const SectionRow* kSections[] = {
    &kSummarySection,
    &kNotesSection,
    &kPostCodesSection,
    &kMessagesSection,
    &kProtocolsSection,
    &kMmioBaseSection,
    &kCallsSection,
    &kRecordSection,
    &kTokensSection,
    &kS3Section,
    &kFlashSection,
    &kRegistersSection,
    &kWritesSection,
    &kStraySection,
    &kViolationsSection,
    &kPeekSection,
    &kResumeSection,
    &kTraceSection,
};
// clang-format on

}  // namespace

std::span<const SectionRow* const> Sections() {
    return kSections;
}

const SectionRow* FindSection(std::string_view name) {
    for (const SectionRow* row : kSections) {
        if (name == row->name) return row;
    }
    return nullptr;
}

std::optional<Section> ParseSection(const std::string& name) {
    const SectionRow* row = FindSection(name);
    if (row == nullptr) return std::nullopt;
    return Section(row->name);
}

}  // namespace kivsim
