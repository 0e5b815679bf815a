// The hardware's ordering rules a test broke, as readable text for a
// failed expectation.
#pragma once

#include <sstream>
#include <string>

#include "machine/machine.h"

namespace kivtest {

inline std::string ViolationsText(const sim::Machine& machine) {
    std::ostringstream out;
    out << machine.ViolationCount() << " hardware rule(s) broken:";
    for (const sim::Violation& v : machine.Violations()) {
        out << "\n  " << sim::RuleName(v.rule) << " in " << machine.ContextNames()[v.context]
            << " at 0x" << std::hex << v.address << " value 0x" << v.value << std::dec;
    }
    return out.str();
}

}  // namespace kivtest
