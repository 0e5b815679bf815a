"""How kivfv reads its inputs and writes its outputs.

An input is a regular file or standard input ("-"), read up to a cap; a
FIFO, a device or a directory is refused before it is opened, so nothing
blocks. An output goes to a temporary file beside it and is renamed over it
once it is whole: an interrupted or failed write (a full disk, a file-size
limit) leaves the old file as it was and no temporary behind. An output that
is one of the command's inputs (the same device and inode, through any name
or link) is refused before anything is written.

Every file name a message shows passes through `shown`, which escapes bytes
that are not UTF-8 and characters that do not print.
"""
import errno
import os
import stat
import sys
import tempfile

# What a binary input (an image, a driver file, a compiled expression) and a
# text input (a dependency-expression source, a table) may hold at most.
BINARY_CAP = 64 * 1024 * 1024
TEXT_CAP = 1024 * 1024

STDIN = "-"


class FileError(OSError):
    """An input or output that cannot be used; str() is the whole message."""

    def __init__(self, path, reason):
        super().__init__(reason)
        self.path = path
        self.reason = reason

    def __str__(self):
        return "%s: %s" % (shown(self.path), self.reason)


def printable(text):
    """`text` with every character that does not print (controls, lone
    surrogates, the bytes of a file name that are not UTF-8) escaped."""
    out = []
    for c in text:
        code = ord(c)
        if 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8, as os keeps it
            out.append("\\x%02x" % (code - 0xDC00))
        elif c == "\\":
            out.append("\\\\")
        elif c.isprintable():
            out.append(c)
        elif code < 0x100:
            out.append("\\x%02x" % code)
        elif code < 0x10000:
            out.append("\\u%04x" % code)
        else:
            out.append("\\U%08x" % code)
    return "".join(out)


def shown(path):
    """A file name as messages show it."""
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    return "standard input" if path == STDIN else printable(str(path))


def _reason(e):
    return e.strerror or str(e)


def _identity(st):
    return (st.st_dev, st.st_ino)


class Session:
    """The inputs one command has read, so that an output that is one of
    them can be refused."""

    def __init__(self):
        self.inputs = {}  # (device, inode) -> name
        self.stdin_used = False

    def read(self, path, cap=BINARY_CAP):
        """The bytes of an input file, or of standard input for "-"."""
        if path == STDIN:
            if self.stdin_used:
                raise FileError(path, "can be read only once")
            self.stdin_used = True
            data = sys.stdin.buffer.read(cap + 1)
            if len(data) > cap:
                raise FileError(path, "holds more than %d bytes, the most kivfv reads" % cap)
            return data
        try:
            st = os.stat(path)
        except OSError as e:
            raise FileError(path, _reason(e)) from None
        if stat.S_ISDIR(st.st_mode):
            raise FileError(path, os.strerror(errno.EISDIR))
        if not stat.S_ISREG(st.st_mode):
            raise FileError(path, "not a regular file")
        if st.st_size > cap:
            raise FileError(path, "holds %d bytes; kivfv reads at most %d" % (st.st_size, cap))
        try:
            with open(path, "rb") as f:
                opened = os.fstat(f.fileno())
                if not stat.S_ISREG(opened.st_mode):
                    raise FileError(path, "not a regular file")
                data = f.read(cap + 1)
        except OSError as e:
            if isinstance(e, FileError):
                raise
            raise FileError(path, _reason(e)) from None
        if len(data) > cap:
            raise FileError(path, "holds more than %d bytes, the most kivfv reads" % cap)
        self.inputs[_identity(opened)] = path
        return data

    def read_text(self, path, cap=TEXT_CAP):
        data = self.read(path, cap)
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError as e:
            raise FileError(path, "is not UTF-8 text (byte 0x%02X at offset %d)"
                            % (data[e.start], e.start)) from None

    def check_output(self, path):
        """Refuse an output that names a directory or one of the inputs."""
        if path == STDIN:
            raise FileError(path, "is not a file to write; name an output file")
        try:
            st = os.stat(path)
        except FileNotFoundError:
            return
        except OSError as e:
            raise FileError(path, _reason(e)) from None
        if stat.S_ISDIR(st.st_mode):
            raise FileError(path, os.strerror(errno.EISDIR))
        if _identity(st) in self.inputs:
            raise FileError(path, "is also an input (%s); name another output"
                            % shown(self.inputs[_identity(st)]))
        if not stat.S_ISREG(st.st_mode):
            raise FileError(path, "not a regular file")

    def write(self, path, data):
        """Write `data` (bytes, or text written as UTF-8) through a temporary
        file beside `path`, renamed over it once whole."""
        self.check_output(path)
        if isinstance(data, str):
            data = data.encode("utf-8")
        directory = os.path.dirname(path) or "."
        try:
            mode = stat.S_IMODE(os.stat(path).st_mode)
        except OSError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        try:
            fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                             suffix=".tmp", dir=directory)
        except OSError as e:
            raise FileError(path, _reason(e)) from None
        try:
            with os.fdopen(fd, "wb") as f:
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            os.chmod(temporary, mode)
            os.replace(temporary, path)
        except BaseException as e:
            try:
                os.unlink(temporary)
            except OSError:
                pass
            if isinstance(e, OSError):
                raise FileError(path, _reason(e)) from None
            raise
