// The variable store behind the GetVariable and SetVariable runtime
// services, keyed by name and vendor GUID.
#include <fmt/format.h>

#include <cstring>

#include "firmware/firmware_internal.h"

namespace sim {

// Inserts or replaces: an existing entry loses both its old attributes and its old data. Nothing
// is checked or recorded here, so host code can preset variables without a trace in the service
// log.
void Firmware::SetVariable(const std::u16string& name, const efi::Guid& guid, uint32_t attributes,
                           std::vector<uint8_t> data) {
    variables_[{name, guid}] = Variable{attributes, std::move(data)};
}

efi::Status Firmware::GetVariable(const efi::Char16* name, const efi::Guid* guid,
                                  uint32_t* attributes, uint64_t* size, void* data) {
    if (name == nullptr || guid == nullptr || size == nullptr) {
        Record("GetVariable", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    // Formatted before *size is overwritten, so the log shows the capacity the caller offered.
    std::string args =
        fmt::format("name=\"{}\" guid={} size={}", Utf16ToUtf8(name), GuidName(*guid), *size);
    auto it = variables_.find({std::u16string(name), *guid});
    // The status starts as success, and the failing paths below change it through this reference.
    // Calls with invalid arguments have returned already and leave no entry.
    VariableRead& read = variable_reads_.emplace_back(VariableRead{
        name, *guid, *size, it == variables_.end() ? 0 : it->second.data.size(), efi::kSuccess});
    if (it == variables_.end()) {
        read.status = efi::kNotFound;
        Record("GetVariable", args, efi::kNotFound);
        return efi::kNotFound;
    }
    const Variable& v = it->second;
    if (*size < v.data.size()) {
        *size = v.data.size();
        read.status = efi::kBufferTooSmall;
        Record("GetVariable", args + fmt::format(" -> needs {}", v.data.size()),
               efi::kBufferTooSmall);
        return efi::kBufferTooSmall;
    }
    // Tested after the size, so the usual query with a null buffer and size 0 gets the needed size
    // of a variable that has data. Null is an error only when the stated capacity would suffice.
    if (data == nullptr && !v.data.empty()) {
        read.status = efi::kInvalidParameter;
        Record("GetVariable", args, efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    // For an empty variable data may still be null here, so the copy is skipped.
    if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
    *size = v.data.size();
    if (attributes != nullptr) *attributes = v.attributes;
    Record("GetVariable", args + fmt::format(" -> {}", v.data.size()), efi::kSuccess);
    return efi::kSuccess;
}

efi::Status SetVariableService(Firmware& fw, const efi::Char16* name, const efi::Guid* guid,
                               uint32_t attributes, uint64_t size, const void* data) {
    if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr)) {
        fw.Record("SetVariable", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    std::u16string n(name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With size 0 data may be null; the range is then empty and gives an empty vector.
    fw.SetVariable(n, *guid, attributes, std::vector<uint8_t>(bytes, bytes + size));
    fw.Record("SetVariable",
              fmt::format("name=\"{}\" guid={} size={}", Utf16ToUtf8(name), GuidName(*guid), size),
              efi::kSuccess);
    return efi::kSuccess;
}

}  // namespace sim
