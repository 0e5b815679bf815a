"""The checks an image passes before it goes into a PE32 section: a PE32+
image (the "PE32+" optional header of the PE/COFF format) for x86-64, with
an EFI subsystem that fits the file type (UEFI 2.10, 2.1.1 and 2.1.2: an
application has subsystem 10, a boot-service driver 11, a runtime driver 12).
"""
import struct

MACHINE_X64 = 0x8664
PE32_PLUS = 0x20B
SUBSYSTEMS = {10: "EFI application", 11: "EFI boot-service driver", 12: "EFI runtime driver"}
# The subsystems each file type may carry; a type not named takes any of them.
SUBSYSTEMS_OF_TYPE = {"DRIVER": (11, 12), "APPLICATION": (10,)}


class PeError(ValueError):
    pass


def check(data, file_type="DRIVER"):
    """Raise PeError unless `data` is a PE32+ x86-64 EFI image whose subsystem
    fits `file_type`; return the subsystem."""
    if len(data) < 64 or data[:2] != b"MZ":
        raise PeError("not a PE image (no MZ header)")
    at = struct.unpack_from("<I", data, 0x3C)[0]
    if at + 24 > len(data) or data[at:at + 4] != b"PE\0\0":
        raise PeError("not a PE image (no PE signature where the MZ header points, 0x%X)" % at)
    machine, _, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, at + 4)
    if machine != MACHINE_X64:
        raise PeError("a PE image for machine 0x%04X, not x86-64 (0x%04X)" % (machine, MACHINE_X64))
    optional = at + 24
    if optional_size < 70 or optional + 70 > len(data):
        raise PeError("the PE optional header is cut off")
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic != PE32_PLUS:
        raise PeError("optional-header magic 0x%03X, not PE32+ (0x%03X)" % (magic, PE32_PLUS))
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    allowed = SUBSYSTEMS_OF_TYPE.get(file_type, tuple(SUBSYSTEMS))
    if subsystem not in allowed:
        raise PeError("subsystem %d (%s); a %s file takes %s" % (
            subsystem, SUBSYSTEMS.get(subsystem, "not an EFI subsystem"), file_type,
            " or ".join("%d (%s)" % (s, SUBSYSTEMS[s]) for s in allowed)))
    return subsystem
