"""kivfv's version: the release's, project(kiv VERSION ...) of the top-level
CMakeLists.txt. An installed kivfv is told it, with the build number and
commit, by its launcher (KIVFV_VERSION); run from a source tree it reads the
version from that tree's CMakeLists.txt."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))))
PROJECT = re.compile(r"^\s*project\(\s*kiv\s+VERSION\s+([0-9][0-9.]*)", re.M)


def text():
    given = os.environ.get("KIVFV_VERSION")
    if given:
        return given
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            found = PROJECT.search(f.read())
    except OSError:
        found = None
    return (found.group(1) + " (source tree)") if found else "unknown"
