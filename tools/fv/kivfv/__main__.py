"""kivfv: dependency expressions, driver files, EDK2 package and module files
and firmware-volume editing for the Kiv driver. `kivfv COMMAND --help` for each.

Exit status: 0 done; 1 an input refused or an output not written (the
message says why); 2 a command line kivfv does not take; 141 standard output
closed early (a pager or `head` that has read enough), said nothing about;
130 interrupted. An input is a regular file or "-" for standard input; an
output is written whole or not at all, and never over one of the inputs."""
import argparse
import json
import os
import sys

from . import board as boards
from . import depex, edk2, ffs, files, image, pe, version, volume
from . import guid as guids

EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_INTERRUPTED = 130
EXIT_PIPE_CLOSED = 141
EXIT_INTERNAL = 70


class Failure(Exception):
    """A message for the user, already naming its cause."""


def _say(message):
    text = "kivfv: %s\n" % message
    sys.stderr.write(text.encode("utf-8", "backslashreplace").decode("utf-8", "replace"))
    sys.stderr.flush()


def _about(path, check):
    """check(), its refusal named after the input `path`."""
    try:
        return check()
    except ValueError as e:
        raise Failure("%s: %s" % (files.shown(path), e)) from None


def _defines(pairs):
    out = {}
    for pair in pairs or []:
        name, sep, value = pair.partition("=")
        if not sep:
            raise depex.DepexError("--define takes NAME=GUID, not %r" % pair)
        out[name.strip()] = value.strip()
    return out


def _depex_source(session, path, defines):
    source = session.read_text(path)
    names, text = _about(path, lambda: depex.parse_source(source, defines))
    data = _about(path, lambda: depex.compile_source(source, defines))
    return names, text, data


def _read_file(session, path):
    """A firmware file read from `path`, checked, and nothing after it."""
    raw = session.read(path)

    def check():
        f = ffs.File(raw)
        f.check()
        if f.size != len(raw):
            raise ffs.FfsError("%d bytes follow its file of %d bytes" % (len(raw) - f.size, f.size))
        return raw

    return _about(path, check)


def _tables(session, path):
    if not path:
        return {"guids": [], "tokens": []}
    text = session.read_text(path)

    def parse():
        try:
            tables = json.loads(text)
        except ValueError as e:
            raise edk2.Edk2Error("not JSON: %s" % e) from None
        edk2.check_tables(tables)
        return tables

    return _about(path, parse)


def cmd_depex(args, session):
    names, _, data = _depex_source(session, args.source, _defines(args.define))
    if args.output:
        session.write(args.output, data)
    if args.list or not args.output:
        print("\n".join(depex.listing(data, names)))


def cmd_ffs(args, session):
    name = guids.parse(args.guid)
    if args.type not in ffs.FILE_TYPES:
        raise ffs.FfsError("unknown file type %s (one of %s)" % (args.type,
                                                                ", ".join(ffs.FILE_TYPES)))
    ffs.alignment_attributes(args.alignment)
    sections = []
    if args.depex:
        data = session.read(args.depex)
        _about(args.depex, lambda: depex.decode(data))
        sections.append(ffs.section(ffs.SECTION_TYPES["DXE_DEPEX"], data))
    image_data = session.read(args.pe32)
    _about(args.pe32, lambda: pe.check(image_data, args.type))
    sections.append(ffs.section(ffs.SECTION_TYPES["PE32"], image_data))
    if args.ui:
        sections.append(ffs.ui_section(args.ui))
    if args.version is not None:
        sections.append(ffs.version_section(args.version, args.build_number))
    data = ffs.build_file(name, ffs.FILE_TYPES[args.type], ffs.join_sections(sections),
                          checksum=True, alignment=args.alignment)
    session.write(args.output, data)


def cmd_board(args, session):
    """The board driver's file: the prebuilt driver's file with the board's
    data added as a RAW section, before its UI and VERSION sections."""
    text = session.read_text(args.board)
    data = _about(args.board, lambda: boards.board_data(boards.parse(text)))
    driver = ffs.File(_read_file(session, args.driver))
    if driver.type != ffs.FILE_TYPES["DRIVER"]:
        raise Failure("%s: not a DRIVER file" % files.shown(args.driver))
    sections = [(kind, body) for kind, _, _, body in driver.sections()]
    if any(kind == ffs.SECTION_TYPES["RAW"] for kind, _ in sections):
        raise Failure("%s: already holds a RAW section" % files.shown(args.driver))
    code = [ffs.section(k, b) for k, b in sections
            if k in (ffs.SECTION_TYPES["DXE_DEPEX"], ffs.SECTION_TYPES["PE32"])]
    names = [ffs.section(k, b) for k, b in sections
             if k not in (ffs.SECTION_TYPES["DXE_DEPEX"], ffs.SECTION_TYPES["PE32"])]
    if len(code) != len([k for k, _ in sections if k in (ffs.SECTION_TYPES["DXE_DEPEX"],
                                                          ffs.SECTION_TYPES["PE32"])]) or \
            not any(k == ffs.SECTION_TYPES["PE32"] for k, _ in sections):
        raise Failure("%s: holds no PE32 section" % files.shown(args.driver))
    out = ffs.build_file(driver.name, driver.type, ffs.join_sections(
        code + [ffs.section(ffs.SECTION_TYPES["RAW"], data)] + names), checksum=True,
        alignment=driver.alignment)
    session.write(args.output, out)


def cmd_inf(args, session):
    names, text, _ = _depex_source(session, args.depex_source, _defines(args.define))
    compiled = session.read(args.depex)
    lines = _about(args.depex, lambda: depex.listing(compiled, names))
    tables = _tables(session, args.tables)
    pushed = {n for n, v in names.items() if ("PUSH %s" % n) in lines}
    session.write(args.output, edk2.inf(
        args.name, guids.text(guids.parse(args.guid)), args.version,
        os.path.basename(args.pe32), os.path.basename(args.depex), text, lines, tables,
        pdb=os.path.basename(args.pdb) if args.pdb else None, depex_names=sorted(pushed)))


def cmd_dec(args, session):
    tables = _tables(session, args.tables)
    session.write(args.output, edk2.dec(guids.text(guids.parse(args.package_guid)), args.version,
                                        guids.text(guids.parse(args.token_space_guid)), tables))


def _prefixed(prefix, name):
    return prefix.rstrip("/") + "/" + name if prefix else name


def cmd_fdf(args, session):
    p = args.prefix
    session.write(args.output, edk2.fdf(args.name, guids.text(guids.parse(args.guid)),
                                        args.version, _prefixed(p, args.inf),
                                        _prefixed(p, args.pe32), _prefixed(p, args.depex)))


def cmd_dsc(args, session):
    tables = _tables(session, args.tables)
    session.write(args.output, edk2.dsc(_prefixed(args.prefix, args.inf), tables))


def cmd_volume(args, session):
    name = guids.parse(args.name) if args.name else None
    contents = [_read_file(session, p) for p in args.files]
    vol = volume.build(contents, name=name)
    session.write(args.output, bytes(vol.data))


def _refuse_damage(path, found):
    if not found.volumes and not found.problems:
        raise Failure("%s: no firmware volume" % files.shown(path))
    if found.problems:
        raise Failure("%s: %s%s" % (files.shown(path), found.problems[0],
                                    "; `kivfv list` names every fault" if len(found.problems) > 1
                                    else ""))


def cmd_insert(args, session):
    data = session.read(args.image)
    contents = [_read_file(session, p) for p in args.files]
    _refuse_damage(args.image, image.survey(data))
    out, placed = _about(args.image, lambda: image.insert(data, contents))
    session.write(args.output, out)
    for guid, offset in placed:
        print("%s at 0x%X of the DXE volume" % (guid, offset))


def _file_entry(depth, at, f):
    ui = None
    try:
        kinds = [k for k, _, _, _ in f.sections()]
        for kind, _, _, body in f.sections():
            if kind == ffs.SECTION_TYPES["USER_INTERFACE"]:
                ui = body.decode("utf-16-le", "surrogatepass").rstrip("\0")
    except (ffs.FfsError, UnicodeDecodeError):
        kinds = []
    return {"depth": depth, "offset": at, "guid": f.guid,
            "type": ffs.FILE_TYPE_NAMES.get(f.type, "0x%02X" % f.type), "size": f.size,
            "ui": ui, "sections": [ffs.SECTION_TYPE_NAMES.get(k, "0x%02X" % k) for k in kinds]}


def cmd_list(args, session):
    data = session.read(args.image)
    found = image.survey(data)
    entries = [_file_entry(*f) for f in found.files]
    if args.json:
        print(json.dumps({"volumes": found.volumes, "files": entries,
                          "problems": found.problems, "notes": found.notes}, indent=2))
    else:
        for e in entries:
            ui = " " + files.printable(e["ui"]) if e["ui"] is not None else ""
            print("%s%s %s%s [%s]" % ("  " * e["depth"], e["guid"], e["type"], ui,
                                      ",".join(e["sections"])))
    sys.stdout.flush()
    for note in found.notes:
        _say("%s: %s" % (files.shown(args.image), note))
    if not found.volumes and not found.problems:
        raise Failure("%s: no firmware volume" % files.shown(args.image))
    for problem in found.problems:
        _say("%s: %s" % (files.shown(args.image), problem))
    if found.problems:
        raise Failure("%s: %d fault%s found" % (files.shown(args.image), len(found.problems),
                                                 "" if len(found.problems) == 1 else "s"))


class _Parser(argparse.ArgumentParser):
    """Its refusals begin `kivfv:` as every other message does."""

    def error(self, message):
        command = self.prog.split(" ", 1)[1] + ": " if " " in self.prog else ""
        _say("%s%s (see `%s --help`)" % (command, message, self.prog))
        sys.exit(EXIT_USAGE)


def parser():
    top = _Parser(prog="kivfv", description=__doc__,
                  formatter_class=argparse.RawDescriptionHelpFormatter)
    top.add_argument("--version", action="version", version="kivfv " + version.text())
    sub = top.add_subparsers(dest="command", required=True, parser_class=_Parser)

    p = sub.add_parser("depex", help="compile a dependency-expression source")
    p.add_argument("source", help="the source, or - for standard input")
    p.add_argument("-o", "--output", help="binary expression to write")
    p.add_argument("--define", action="append", metavar="NAME=GUID")
    p.add_argument("--list", action="store_true", help="print the instructions")
    p.set_defaults(run=cmd_depex)

    p = sub.add_parser("ffs", help="make a driver file: DXE_DEPEX, PE32, UI, VERSION sections")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--guid", required=True, help="the file's name (FILE_GUID)")
    p.add_argument("--type", default="DRIVER")
    p.add_argument("--pe32", required=True,
                   help="a PE32+ x86-64 image; subsystem 11 or 12 for a DRIVER, 10 for an "
                        "APPLICATION")
    p.add_argument("--depex")
    p.add_argument("--ui")
    p.add_argument("--version")
    p.add_argument("--build-number", type=int, default=0)
    p.add_argument("--alignment", type=int, default=1, help="data alignment in bytes")
    p.set_defaults(run=cmd_ffs)

    p = sub.add_parser("board", help="make a board driver's file: a board file's tokens, Setup "
                                     "variable and HOBs in a prebuilt board driver's file")
    p.add_argument("board", help="the board file (JSON with comments, as kivsim reads it)")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--driver", required=True,
                   help="the board driver's file without a board (KivTestPlatformDxe.ffs)")
    p.set_defaults(run=cmd_board)

    p = sub.add_parser("inf", help="write an EDK2 binary-module INF")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--guid", required=True)
    p.add_argument("--name", required=True, help="BASE_NAME")
    p.add_argument("--version", required=True)
    p.add_argument("--pe32", required=True, help="the image's file name beside the INF")
    p.add_argument("--pdb", help="the symbol file's name beside the INF (DISPOSABLE)")
    p.add_argument("--depex", required=True)
    p.add_argument("--depex-source", required=True)
    p.add_argument("--define", action="append", metavar="NAME=GUID")
    p.add_argument("--tables", help="the driver's GUIDs and tokens, as kiv_tables prints them")
    p.set_defaults(run=cmd_inf)

    p = sub.add_parser("dec", help="write the package declaration KivPkg.dec")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--tables", required=True,
                   help="the driver's GUIDs and tokens, as kiv_tables prints them")
    p.add_argument("--package-guid", required=True)
    p.add_argument("--token-space-guid", required=True)
    p.add_argument("--version", required=True)
    p.set_defaults(run=cmd_dec)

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

    p = sub.add_parser("dsc", help="write the DSC fragment: the module and its tokens")
    p.add_argument("-o", "--output", required=True)
    p.add_argument("--inf", required=True)
    p.add_argument("--tables", required=True)
    p.add_argument("--prefix", default="", help="directory of the INF in the platform's tree")
    p.set_defaults(run=cmd_dsc)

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

    p = sub.add_parser("list", help="check and list the files of a flash image or volume")
    p.add_argument("image")
    p.add_argument("--json", action="store_true", help="print the listing as JSON")
    p.set_defaults(run=cmd_list)
    return top


def _quiet_stdout():
    """Standard output is gone: point it at /dev/null, so that Python's own
    flush at exit finds nothing to complain about."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
    except (OSError, ValueError):
        pass


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        args.run(args, files.Session())
        sys.stdout.flush()
    except BrokenPipeError:
        _quiet_stdout()
        return EXIT_PIPE_CLOSED
    except (Failure, files.FileError) as e:
        _say(str(e))
        return EXIT_FAILED
    except ValueError as e:  # every refusal of kivfv's modules is one
        _say(str(e))
        return EXIT_FAILED
    except MemoryError:
        _say("out of memory")
        return EXIT_FAILED
    except KeyboardInterrupt:
        return EXIT_INTERRUPTED
    except Exception as e:  # a fault of kivfv itself: still a message, not a traceback
        _say("internal error, please report: %s: %s" % (type(e).__name__, e))
        return EXIT_INTERNAL
    return 0


if __name__ == "__main__":
    sys.exit(main())
