#!/usr/bin/env python3
"""Writes kivfv(1) and kivfv's bash and zsh completion from the argparse
parser kivfv itself parses with: every subcommand, every option with its
value's name, help and default.

usage: docgen.py OUTDIR  (writes kivfv.1, kivfv.bash and _kivfv)
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from kivfv.__main__ import parser  # noqa: E402


def roff(text):
    out = []
    for line in text.split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


def subcommands(top):
    for action in top._actions:
        if isinstance(action, argparse._SubParsersAction):
            helps = {a.dest: a.help for a in action._choices_actions}
            for name, p in action.choices.items():
                yield name, helps.get(name) or "", p


def options(p):
    return [a for a in p._actions if a.option_strings]


def positionals(p):
    return [a for a in p._actions
            if not a.option_strings and not isinstance(a, argparse._SubParsersAction)]


def takes_value(a):
    return a.nargs != 0


def value_name(a):
    return a.metavar or a.dest.upper()


def man_page(top):
    out = [".TH KIVFV 1 \"\" \"kiv\" \"Kiv driver tools\"",
           ".SH NAME", "kivfv \\- " + roff("build and check UEFI firmware-volume files"),
           ".SH SYNOPSIS", "\\fBkivfv\\fR \\fICOMMAND\\fR [\\fIOPTIONS\\fR]",
           ".SH DESCRIPTION",
           roff((top.description or "").strip()).replace("\n\n", "\n.PP\n"),
           ".SH COMMANDS"]
    for name, summary, p in subcommands(top):
        usage = " ".join("\\fI%s\\fR" % roff(value_name(a)) for a in positionals(p))
        out += [".SS \\fBkivfv %s\\fR %s" % (roff(name), usage), roff(summary) + "."]
        for a in options(p):
            head = ", ".join("\\fB%s\\fR" % roff(o) for o in a.option_strings)
            if takes_value(a):
                head += " \\fI%s\\fR" % roff(value_name(a))
            text = a.help or ""
            if a.required:
                text += " (required)"
            if a.default not in (None, False, "", argparse.SUPPRESS) and takes_value(a):
                text += " (default: %s)" % a.default
            out += [".TP", head, roff(text.strip())]
    out += [".SH SEE ALSO", "\\fBkivsim\\fR(1)"]
    return "\n".join(out) + "\n"


def bash_completion(top):
    cmds = [name for name, _, _ in subcommands(top)]
    lines = ["# bash completion for kivfv: written by tools/fv/docgen.py from kivfv's own "
             "command line.",
             "_kivfv() {",
             "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}",
             "    if ((COMP_CWORD == 1)); then",
             "        COMPREPLY=($(compgen -W \"%s -h --help\" -- \"$cur\"))" % " ".join(cmds),
             "        return",
             "    fi",
             "    local options=\"\" values=\"\"",
             "    case ${COMP_WORDS[1]} in"]
    for name, _, p in subcommands(top):
        opts = [o for a in options(p) for o in a.option_strings]
        vals = [o for a in options(p) if takes_value(a) for o in a.option_strings]
        lines.append("        %s) options=\"%s\"; values=\" %s \" ;;"
                     % (name, " ".join(opts), " ".join(vals)))
    lines += ["    esac",
              "    if [[ $values == *\" $prev \"* ]]; then",
              "        COMPREPLY=($(compgen -f -- \"$cur\"))",
              "        return",
              "    fi",
              "    if [[ $cur == -* ]]; then",
              "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))",
              "        return",
              "    fi",
              "    COMPREPLY=($(compgen -f -- \"$cur\"))",
              "}",
              "complete -o filenames -F _kivfv kivfv"]
    return "\n".join(lines) + "\n"


def zsh_text(text):
    text = (text or "").split(";")[0]
    for c in "\\[]:":
        text = text.replace(c, "\\" + c)
    return text.replace("'", "'\\''")


def zsh_completion(top):
    lines = ["#compdef kivfv",
             "# zsh completion for kivfv: written by tools/fv/docgen.py from kivfv's own "
             "command line.", ""]
    for name, _, p in subcommands(top):
        lines.append("_kivfv_%s() {" % name)
        lines.append("    _arguments -s \\")
        for a in options(p):
            many = "*" if a.option_strings and isinstance(a, argparse._AppendAction) else ""
            for o in a.option_strings:
                form = o + "=" if takes_value(a) and o.startswith("--") else o
                value = ":%s:_files" % zsh_text(value_name(a)) if takes_value(a) else ""
                lines.append("        '%s%s[%s]%s' \\" % (many, form, zsh_text(a.help), value))
        lines.append("        '*:file:_files'")
        lines += ["}", ""]
    lines += ["_kivfv() {", "    local -a commands", "    commands=("]
    for name, summary, _ in subcommands(top):
        lines.append("        '%s:%s'" % (name, zsh_text(summary)))
    lines += ["    )",
              "    local curcontext=$curcontext state line",
              "    _arguments -C '(- *)'{-h,--help}'[show the help]' '1: :->command' "
              "'*:: :->arguments'",
              "    case $state in",
              "        command) _describe -t commands 'kivfv command' commands ;;",
              "        arguments) (( $+functions[_kivfv_$line[1]] )) && _kivfv_$line[1] ;;",
              "    esac",
              "}", "", "_kivfv \"$@\""]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: docgen.py OUTDIR\n")
        return 2
    top = parser()
    for name, text in (("kivfv.1", man_page(top)), ("kivfv.bash", bash_completion(top)),
                       ("_kivfv", zsh_completion(top))):
        with open(os.path.join(sys.argv[1], name), "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
