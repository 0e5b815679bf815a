"""kivfv: dependency expressions, driver files, EDK2 binary-module files and
firmware-volume editing for the Kiv driver. `kivfv COMMAND --help` for each."""
import argparse
import os
import sys

from . import depex, edk2, ffs, image, volume
from . import guid as guids


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _write(path, data):
    """Write through a temporary file, so an interrupted build leaves no half file."""
    mode = "w" if isinstance(data, str) else "wb"
    temporary = path + ".tmp"
    with open(temporary, mode) as f:
        f.write(data)
    os.replace(temporary, path)


def _defines(pairs):
    out = {}
    for pair in pairs or []:
        name, sep, value = pair.partition("=")
        if not sep:
            raise depex.DepexError("--define takes NAME=GUID, not %r" % pair)
        out[name.strip()] = value.strip()
    return out


def cmd_depex(args):
    with open(args.source) as f:
        source = f.read()
    names, _ = depex.parse_source(source, _defines(args.define))
    data = depex.compile_source(source, _defines(args.define))
    if args.output:
        _write(args.output, data)
    if args.list or not args.output:
        print("\n".join(depex.listing(data, names)))


def cmd_ffs(args):
    sections = []
    if args.depex:
        data = _read(args.depex)
        depex.decode(data)
        sections.append(ffs.section(ffs.SECTION_TYPES["DXE_DEPEX"], data))
    sections.append(ffs.section(ffs.SECTION_TYPES["PE32"], _read(args.pe32)))
    if args.ui:
        sections.append(ffs.ui_section(args.ui))
    if args.version is not None:
        sections.append(ffs.version_section(args.version, args.build_number))
    if args.type not in ffs.FILE_TYPES:
        raise ffs.FfsError("unknown file type %s" % args.type)
    data = ffs.build_file(guids.parse(args.guid), ffs.FILE_TYPES[args.type],
                          ffs.join_sections(sections), checksum=True, alignment=args.alignment)
    _write(args.output, data)


def cmd_inf(args):
    with open(args.depex_source) as f:
        names, _ = depex.parse_source(f.read(), _defines(args.define))
    lines = depex.listing(_read(args.depex), names)
    _write(args.output, edk2.inf(args.name, guids.text(guids.parse(args.guid)), args.version,
                                 os.path.basename(args.pe32), os.path.basename(args.depex),
                                 lines))


def cmd_fdf(args):
    prefix = args.prefix.rstrip("/") + "/" if args.prefix else ""
    _write(args.output, edk2.fdf(args.name, guids.text(guids.parse(args.guid)), args.version,
                                 prefix + args.inf, prefix + args.pe32, prefix + args.depex))


def cmd_volume(args):
    name = guids.parse(args.name) if args.name else None
    vol = volume.build([_read(p) for p in args.files], name=name)
    _write(args.output, bytes(vol.data))


def cmd_insert(args):
    out, placed = image.insert(_read(args.image), [_read(p) for p in args.files])
    _write(args.output, out)
    for guid, offset in placed:
        print("%s at 0x%X of the DXE volume" % (guid, offset))


def cmd_list(args):
    for depth, f in image.walk(_read(args.image)):
        ui = ""
        for kind, _, _, body in f.sections():
            if kind == ffs.SECTION_TYPES["USER_INTERFACE"]:
                ui = " " + body.decode("utf-16-le").rstrip("\0")
        kinds = ",".join(ffs.SECTION_TYPE_NAMES.get(k, "0x%02X" % k) for k, _, _, _ in f.sections())
        print("%s%s %s%s [%s]" % ("  " * depth, f.guid,
                                  ffs.FILE_TYPE_NAMES.get(f.type, "0x%02X" % f.type), ui, kinds))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="kivfv", description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("depex", help="compile a dependency-expression source")
    p.add_argument("source")
    p.add_argument("-o", "--output", help="binary expression to write")
    p.add_argument("--define", action="append", metavar="NAME=GUID")
    p.add_argument("--list", action="store_true", help="print the instructions")
    p.set_defaults(run=cmd_depex)

    p = sub.add_parser("ffs", help="make a driver file: DXE_DEPEX, PE32, UI, VERSION sections")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--guid", required=True, help="the file's name (FILE_GUID)")
    p.add_argument("--type", default="DRIVER")
    p.add_argument("--pe32", required=True)
    p.add_argument("--depex")
    p.add_argument("--ui")
    p.add_argument("--version")
    p.add_argument("--build-number", type=int, default=0)
    p.add_argument("--alignment", type=int, default=1, help="data alignment in bytes")
    p.set_defaults(run=cmd_ffs)

    p = sub.add_parser("inf", help="write an EDK2 binary-module INF")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--guid", required=True)
    p.add_argument("--name", required=True, help="BASE_NAME")
    p.add_argument("--version", required=True)
    p.add_argument("--pe32", required=True)
    p.add_argument("--depex", required=True)
    p.add_argument("--depex-source", required=True)
    p.add_argument("--define", action="append", metavar="NAME=GUID")
    p.set_defaults(run=cmd_inf)

    p = sub.add_parser("fdf", help="write the FDF statement for the driver")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--guid", required=True)
    p.add_argument("--name", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--inf", required=True)
    p.add_argument("--pe32", required=True)
    p.add_argument("--depex", required=True)
    p.add_argument("--prefix", default="", help="directory of the files in the platform's tree")
    p.set_defaults(run=cmd_fdf)

    p = sub.add_parser("volume", help="make a small firmware volume holding files")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--name", help="volume name GUID (extended header)")
    p.add_argument("files", nargs="+")
    p.set_defaults(run=cmd_volume)

    p = sub.add_parser("insert", help="put files into the DXE volume of a flash image")
    p.add_argument("image")
    p.add_argument("files", nargs="+")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(run=cmd_insert)

    p = sub.add_parser("list", help="list the files of a flash image or volume")
    p.add_argument("image")
    p.set_defaults(run=cmd_list)

    args = parser.parse_args(argv)
    try:
        args.run(args)
    except (ValueError, OSError) as e:
        print("kivfv: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
