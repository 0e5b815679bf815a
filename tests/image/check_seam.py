#!/usr/bin/env python3
"""Checks that every function of the x64 seam object is one hardware
instruction (with the register moves it needs) followed by a return."""
import os
import re
import subprocess
import sys

# Function -> the one instruction that must do its work.
EXPECTED = {
    "In8": r"^inb\b", "In16": r"^inw\b", "In32": r"^inl\b",
    "Out8": r"^outb\b", "Out16": r"^outw\b", "Out32": r"^outl\b",
    "Load8": r"^mov[bz]?\w*\s+\(", "Load16": r"^mov\w*\s+\(", "Load32": r"^movl\s+\(",
    "Load64": r"^movq\s+\(",
    "Store8": r"^movb\s+%\w+, \(", "Store16": r"^movw\s+%\w+, \(",
    "Store32": r"^movl\s+%\w+, \(", "Store64": r"^movq\s+%\w+, \(",
    "Cpuid": r"^cpuid\b", "Rdtsc": r"^rdtsc\b", "Pause": r"^pause\b",
    "Rdmsr": r"^rdmsr\b", "Wrmsr": r"^wrmsr\b",
    "ReadDr2": r"%dr2, ", "ReadDr3": r"%dr3, ", "ReadDr7": r"%dr7, ",
    "WriteDr2": r", %dr2$", "WriteDr3": r", %dr3$", "WriteDr7": r", %dr7$",
    "ReadCr4": r"%cr4, ", "WriteCr4": r", %cr4$",
    "Out32Tagged": r"^outl\b", "StopBypassQuery": r"^cpuid\b",
}
# Instructions that only move values into place, save registers or return.
SUPPORT = re.compile(r"^(mov\w*|push\w*|pop\w*|ret\w*|xor\w*|sh[lr]\w*|or\w*)\b")
HARDWARE = re.compile(r"^(in[bwl]?|out[bwl]?|cpuid|rdtsc|pause|rdmsr|wrmsr)\b|%dr\d|%cr\d")


def main(obj):
    out = subprocess.run(["llvm-objdump-14", "-d", "-C", "--no-show-raw-insn", obj],
                         check=True, capture_output=True, text=True).stdout
    functions, name = {}, None
    for line in out.splitlines():
        m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if m:
            sym = m.group(1)
            fm = re.search(r"kiv::cpu::(\w+)\(", sym)
            name = fm.group(1) if fm else None
            if name:
                functions[name] = []
            continue
        m = re.match(r"^\s+[0-9a-f]+:\s+(.*)$", line)
        if m and name:
            functions[name].append(m.group(1).strip())
    failures = []
    for fn, pattern in EXPECTED.items():
        body = functions.get(fn)
        if body is None:
            failures.append(f"{fn}: not found in {obj}")
            continue
        # The function ends at its return; what follows is alignment padding.
        ends = [n for n, i in enumerate(body) if i.startswith("ret")]
        if not ends:
            failures.append(f"{fn}: no return")
            continue
        body = body[: ends[0] + 1]
        hardware = [i for i in body if HARDWARE.search(i)]
        other = [i for i in body if not SUPPORT.match(i) and not HARDWARE.search(i)]
        memory = [i for i in body if "(" in i]
        if fn.startswith(("Load", "Store")):
            ok = len(memory) == 1 and re.search(pattern, memory[0]) and not hardware
        else:
            # CPUID alone stores its four results into the caller's array.
            ok = (len(hardware) == 1 and re.search(pattern, hardware[0])
                  and (not memory or fn == "Cpuid"))
        if not ok or other:
            failures.append(f"{fn}: " + "; ".join(body))
        else:
            print(f"{fn:16} {(memory or hardware)[0]}")
    if failures:
        print("seam functions that are not one instruction:", *failures, sep="\n  ")
        return 1
    print(f"{len(EXPECTED)} seam functions, one instruction each")
    return 0


if __name__ == "__main__":
    if not os.path.exists(sys.argv[1]):
        print(f"skipped: {sys.argv[1]} is missing (build the efi preset first)")
        sys.exit(77)
    sys.exit(main(sys.argv[1]))
