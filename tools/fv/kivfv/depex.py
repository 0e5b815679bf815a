"""Dependency expressions of DXE drivers (PI 1.8, volume 2,
"Dependency Expressions"): a small source language and its compilation to
the postfix byte code the DXE dispatcher evaluates.

Source:
    # a comment, to the end of the line
    guid gEfiPcdProtocolGuid = 11B34006-D85B-4D0A-A290-D5A571310EF7
    depex gEfiPcdProtocolGuid AND (NameA OR NOT NameB)

A `guid` line names a GUID; the expression follows the keyword `depex` and
runs to the end of the source. Operators, strongest first: NOT, AND, OR, with
parentheses; TRUE and FALSE; a name or a GUID written out stands for "this
protocol is installed". `BEFORE x` and `AFTER x` (x the file name GUID of
another driver) are whole expressions of their own, and `SOR` may only open
one.
"""
import re

from . import guid as guids

BEFORE, AFTER, PUSH, AND, OR, NOT, TRUE, FALSE, END, SOR = range(10)
OPCODE_NAMES = {BEFORE: "BEFORE", AFTER: "AFTER", PUSH: "PUSH", AND: "AND", OR: "OR",
                NOT: "NOT", TRUE: "TRUE", FALSE: "FALSE", END: "END", SOR: "SOR"}
_WITH_GUID = (BEFORE, AFTER, PUSH)
_KEYWORDS = {"AND", "OR", "NOT", "TRUE", "FALSE", "BEFORE", "AFTER", "SOR", "END"}
_TOKEN = re.compile(r"\s*(?:(\()|(\))|([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                    r"[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})|([A-Za-z_][A-Za-z0-9_]*))")


class DepexError(ValueError):
    pass


def _strip_comment(line):
    at = line.find("#")
    return line if at < 0 else line[:at]


def parse_source(source, defines=None):
    """(names, expression text) of a source: the `guid` definitions (with
    `defines` laid over them) and the text after `depex`."""
    names = {}
    defined_on = {}
    expression = None
    for number, raw in enumerate(source.splitlines(), 1):
        line = _strip_comment(raw).strip()
        if not line:
            continue
        if expression is not None:
            expression.append(line)
            continue
        words = line.split(None, 1)
        if words[0] == "guid":
            m = re.match(r"^guid\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(\S+)$", line)
            if not m:
                raise DepexError("line %d: expected `guid NAME = GUID`" % number)
            if m.group(1) in _KEYWORDS:
                raise DepexError("line %d: %s is an operator, not a name" % (number, m.group(1)))
            if m.group(1) in defined_on:
                raise DepexError("line %d: %s is defined twice (first on line %d)"
                                 % (number, m.group(1), defined_on[m.group(1)]))
            defined_on[m.group(1)] = number
            try:
                names[m.group(1)] = guids.parse(m.group(2))
            except guids.GuidError as e:
                raise DepexError("line %d: %s" % (number, e)) from None
        elif words[0] == "depex":
            expression = [words[1]] if len(words) > 1 else []
        else:
            raise DepexError("line %d: expected `guid` or `depex`, found %r" % (number, words[0]))
    if expression is None:
        raise DepexError("no `depex` expression")
    for name, value in (defines or {}).items():
        names[name] = guids.parse(value) if isinstance(value, str) else bytes(value)
    return names, " ".join(expression)


def _tokens(text):
    out = []
    at = 0
    text = text.rstrip()
    while at < len(text):
        m = _TOKEN.match(text, at)
        if not m:
            raise DepexError("cannot read the expression at %r" % text[at:at + 20])
        at = m.end()
        if m.group(1):
            out.append(("(", None))
        elif m.group(2):
            out.append((")", None))
        elif m.group(3):
            out.append(("guid", guids.parse(m.group(3))))
        else:
            word = m.group(4)
            out.append((word, None) if word in _KEYWORDS else ("name", word))
    return out


# How deep parentheses and NOTs may nest: far beyond any real expression,
# and well inside the interpreter's own recursion limit.
MAX_NESTING = 64


class _Parser:
    def __init__(self, tokens, names):
        self.tokens = tokens
        self.names = names
        self.at = 0
        self.code = []
        self.depth = 0

    def enter(self):
        self.depth += 1
        if self.depth > MAX_NESTING:
            raise DepexError("the expression nests parentheses and NOTs more than %d deep"
                             % MAX_NESTING)

    def peek(self):
        return self.tokens[self.at][0] if self.at < len(self.tokens) else None

    def take(self):
        token = self.tokens[self.at]
        self.at += 1
        return token

    def guid_operand(self, after):
        if self.peek() == "guid":
            return self.take()[1]
        if self.peek() == "name":
            return self.resolve(self.take()[1])
        raise DepexError("%s needs a GUID or a name" % after)

    def resolve(self, name):
        if name not in self.names:
            raise DepexError("unknown name %s (define it with `guid %s = ...`)" % (name, name))
        return self.names[name]

    def expression(self):
        if self.peek() in ("BEFORE", "AFTER"):
            op = self.take()[0]
            self.code.append((BEFORE if op == "BEFORE" else AFTER, self.guid_operand(op)))
            if self.peek() is not None:
                raise DepexError("%s stands alone: nothing may follow its GUID" % op)
            return
        if self.peek() == "SOR":
            self.take()
            self.code.append((SOR, None))
            if self.peek() is None:
                raise DepexError("SOR needs an expression after it")
        self.disjunction()
        if self.peek() is not None:
            raise DepexError("unexpected %s" % self.peek())

    def disjunction(self):
        self.conjunction()
        while self.peek() == "OR":
            self.take()
            self.conjunction()
            self.code.append((OR, None))

    def conjunction(self):
        self.unary()
        while self.peek() == "AND":
            self.take()
            self.unary()
            self.code.append((AND, None))

    def unary(self):
        kind = self.peek()
        if kind == "NOT":
            self.take()
            self.enter()
            self.unary()
            self.depth -= 1
            self.code.append((NOT, None))
        elif kind in ("TRUE", "FALSE"):
            self.take()
            self.code.append((TRUE if kind == "TRUE" else FALSE, None))
        elif kind == "guid":
            self.code.append((PUSH, self.take()[1]))
        elif kind == "name":
            self.code.append((PUSH, self.resolve(self.take()[1])))
        elif kind == "(":
            self.take()
            self.enter()
            self.disjunction()
            if self.peek() != ")":
                raise DepexError("a parenthesis is not closed")
            self.take()
            self.depth -= 1
        elif kind is None:
            raise DepexError("the expression ends too early")
        else:
            raise DepexError("unexpected %s" % kind)


def compile_expression(text, names):
    """The instructions of an expression, END included: [(opcode, guid bytes or None)]."""
    tokens = _tokens(text)
    if tokens and tokens[-1][0] == "END":
        tokens = tokens[:-1]
    if not tokens:
        raise DepexError("empty expression (write TRUE for a driver that depends on nothing)")
    if any(t[0] == "END" for t in tokens):
        raise DepexError("END may only close the expression")
    parser = _Parser(tokens, names)
    parser.expression()
    return parser.code + [(END, None)]


def encode(code):
    out = bytearray()
    for op, value in code:
        out.append(op)
        if op in _WITH_GUID:
            out += value
    return bytes(out)


def compile_source(source, defines=None):
    """The binary dependency expression of a source text."""
    names, text = parse_source(source, defines)
    return encode(compile_expression(text, names))


def decode(data):
    """The instructions of a binary dependency expression."""
    code = []
    at = 0
    while at < len(data):
        op = data[at]
        at += 1
        if op not in OPCODE_NAMES:
            raise DepexError("unknown opcode 0x%02X at byte %d" % (op, at - 1))
        value = None
        if op in _WITH_GUID:
            if at + 16 > len(data):
                raise DepexError("%s at byte %d lacks its GUID" % (OPCODE_NAMES[op], at - 1))
            value = bytes(data[at:at + 16])
            at += 16
        code.append((op, value))
        if op == END:
            if at != len(data):
                raise DepexError("%d bytes after END" % (len(data) - at))
            return code
    raise DepexError("no END")


def listing(data, names=None):
    """One line per instruction, GUIDs by name where `names` knows them."""
    by_value = {v: k for k, v in (names or {}).items()}
    lines = []
    for op, value in decode(data):
        if value is None:
            lines.append(OPCODE_NAMES[op])
        else:
            lines.append("%s %s" % (OPCODE_NAMES[op], by_value.get(value, guids.text(value))))
    return lines
