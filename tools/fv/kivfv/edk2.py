"""The files an EDK II platform build takes a binary driver through: a
binary-module INF and a statement for the platform's FDF, in EDK II's INF
and FDF file formats."""


def inf(base_name, file_guid, version, pe32, depex, expression_lines):
    """A binary-module INF for a DXE driver whose image is `pe32` and whose
    compiled dependency expression is `depex`, both beside the INF."""
    lines = [
        "## @file",
        "#  %s: binary DXE driver. %s and %s lie beside this file." % (base_name, pe32, depex),
        "#",
        "#  Dependency expression, as %s holds it:" % depex,
    ]
    lines += ["#    " + line for line in expression_lines]
    lines += [
        "##",
        "",
        "[Defines]",
        "  INF_VERSION    = 0x00010005",
        "  BASE_NAME      = %s" % base_name,
        "  FILE_GUID      = %s" % file_guid,
        "  MODULE_TYPE    = DXE_DRIVER",
        "  VERSION_STRING = %s" % version,
        "",
        "[Binaries.X64]",
        "  PE32|%s|*" % pe32,
        "  DXE_DEPEX|%s|*" % depex,
        "",
    ]
    return "\n".join(lines)


def fdf(base_name, file_guid, version, inf_path, pe32_path, depex_path):
    """The statement that puts the driver into a volume of the platform's FDF."""
    return "\n".join([
        "## %s: the Kiv southbridge DXE driver." % base_name,
        "#  In the section of the volume that holds the platform's DXE drivers",
        "#  (for example [FV.DXEFV]), with  !include  or by copying the statement.",
        "#  The INF statement goes through the platform's rule for binary DXE",
        "#  drivers; the FILE statement after it, instead, needs no rule:",
        "#",
        "#  FILE DRIVER = %s {" % file_guid,
        "#    SECTION DXE_DEPEX = %s" % depex_path,
        "#    SECTION PE32 = %s" % pe32_path,
        "#    SECTION UI = \"%s\"" % base_name,
        "#    SECTION VERSION = \"%s\"" % version,
        "#  }",
        "##",
        "INF  %s" % inf_path,
        "",
    ])
