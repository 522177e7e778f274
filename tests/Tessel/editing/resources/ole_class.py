#!/usr/bin/env python3
"""Prints the root storage's class id of each compound file named, one a
line, in registry form with braces; "not-ole" for a file that is none."""
import sys
import uuid

import olefile

for path in sys.argv[1:]:
    if not olefile.isOleFile(path):
        print("not-ole")
        continue
    with olefile.OleFileIO(path) as ole:
        print("{" + str(uuid.UUID(ole.root.clsid)).upper() + "}" if ole.root.clsid else "none")
