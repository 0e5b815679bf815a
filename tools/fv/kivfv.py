#!/usr/bin/env python3
"""Runs the kivfv package from a source tree: python3 tools/fv/kivfv.py --help."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from kivfv.__main__ import main  # noqa: E402

sys.exit(main())
