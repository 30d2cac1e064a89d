#!/usr/bin/env python3
"""Writes the installer: the program without payload followed by a ZIP archive
of the other deliverables, the web folder and the licence texts.

The archive's offsets are counted from the start of the whole file (as
`zip -A` leaves them), so the installer reads as a ZIP archive as it stands.
Members are written in a fixed order with a fixed time stamp, so the same
inputs give the same bytes.

The programs the installer checks (morvantel-service, morvantel-tray,
morvantel) get the section .morvantel.version holding the product version
when --version and --objcopy are given; the installer refuses programs of
another version.

  append_payload.py --program BARE --output OUT
                    [--file NAME=PATH]... [--tree PREFIX=FOLDER]...
                    [--version VERSION --objcopy OBJCOPY]
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

STAMP = (1980, 1, 1, 0, 0, 0)


def info(name, mode):
    z = zipfile.ZipInfo(name, STAMP)
    z.create_system = 3
    z.compress_type = zipfile.ZIP_DEFLATED
    z.external_attr = (mode & 0xFFFF) << 16
    if name.endswith('/'):
        z.external_attr |= 0x10
    return z


def tree_members(prefix, folder):
    out = []
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(top, folder)
        base = prefix if rel == '.' else prefix + '/' + rel.replace(os.sep, '/')
        out.append((base + '/', None))
        for f in sorted(files):
            path = os.path.join(top, f)
            if os.path.islink(path) or not os.path.isfile(path):
                sys.exit('append_payload: %s is not a plain file' % path)
            out.append((base + '/' + f, path))
    return out


VERSIONED = ('morvantel-service', 'morvantel-tray', 'morvantel')


def versioned_bytes(path, version, objcopy):
    """The program's bytes with its version section added."""
    with tempfile.TemporaryDirectory() as work:
        note = os.path.join(work, 'version')
        with open(note, 'w') as f:
            f.write(version)
        out = os.path.join(work, 'program')
        subprocess.run([objcopy, '--add-section', '.morvantel.version=' + note,
                        '--set-section-flags', '.morvantel.version=readonly', path, out], check=True)
        with open(out, 'rb') as f:
            return f.read()


def pairs(values):
    for v in values or []:
        name, sep, path = v.partition('=')
        if not sep or not name or not path:
            sys.exit('append_payload: expected NAME=PATH, got %r' % v)
        yield name, path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', required=True)
    ap.add_argument('--output', required=True)
    ap.add_argument('--file', action='append')
    ap.add_argument('--tree', action='append')
    ap.add_argument('--version')
    ap.add_argument('--objcopy')
    a = ap.parse_args()

    members = [(name, path) for name, path in pairs(a.file)]
    for prefix, folder in pairs(a.tree):
        if os.path.isdir(folder):
            members += tree_members(prefix, folder)
    names = [n for n, _ in members]
    if len(set(names)) != len(names):
        sys.exit('append_payload: a member name is given twice')

    tmp = a.output + '.part'
    shutil.copyfile(a.program, tmp)
    with open(tmp, 'r+b') as f:
        f.seek(0, os.SEEK_END)
        with zipfile.ZipFile(f, 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for name, path in members:
                if path is None:
                    z.writestr(info(name, 0o40755), b'')
                    continue
                mode = stat.S_IMODE(os.stat(path).st_mode)
                if a.version and a.objcopy and name in VERSIONED:
                    data = versioned_bytes(path, a.version, a.objcopy)
                else:
                    with open(path, 'rb') as src:
                        data = src.read()
                z.writestr(info(name, 0o100000 | (0o755 if mode & 0o111 else 0o644)), data)
    os.chmod(tmp, 0o755)
    os.replace(tmp, a.output)


if __name__ == '__main__':
    main()
