#!/usr/bin/env python3
"""The page's fonts and media, staged by the web build.

  stage.py fonts --text DIR... --out DIR
      The renderer's two fonts cut down to what the page can draw: DejaVu Sans to Latin,
      punctuation and every character of the scene's text files; the CJK fallback to the
      characters of those files that DejaVu lacks, with CJK punctuation and full-width forms.
      (The whole CJK font is 5 MB; the page draws none of it today.)

  stage.py pictures DIR
      Deflates the pixel data of every PNG under DIR again at zlib's best level, pixels and
      filters unchanged: the generator's encoder writes them about a third larger.

  stage.py late --resources DIR --order FILE --out DIR
      Moves the pictures that FILE names after its first-frame line (the figures and the
      cards: what only later screens draw) out of the staged resources DIR into OUT, keeping
      their paths, so that the package holds only what the first screen draws.

  stage.py media --resources DIR --order FILE --site DIR [--pictures DIR]
      Copies the page's sounds and videos (the content generator's web.json) and the
      pictures moved out of the package (DIR, from `late`) into SITE/media/ and writes
      SITE/media.json: for each file the app names, the URL the page serves it at, its size,
      the seconds of lead-in a decoder puts before its first sample and its length, in the
      order the page fetches them (FILE), the first group at the first frame.

Prints one line saying what went wrong and exits 1 when it cannot do its work.
"""
import argparse
import json
import os
import struct
import shutil
import subprocess
import sys
import tempfile
import zlib

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
CJK = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
# Always kept: printable ASCII, Latin-1 and Latin Extended-A, general punctuation, the euro,
# arrows, and the replacement character the renderer draws for bytes that are not UTF-8.
LATIN = 'U+0020-007E,U+00A0-017F,U+2000-206F,U+20AC,U+2190-2193,U+FFFD'
CJK_ALWAYS = 'U+3000-303F,U+FF00-FFEF'
TEXT_SUFFIXES = ('.json', '.txt')
APP_PREFIX = '/app/Resources/'


def fail(message):
    print('stage.py: ' + message, file=sys.stderr)
    sys.exit(1)


def characters(folders):
    found = set()
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                if not name.endswith(TEXT_SUFFIXES):
                    continue
                try:
                    with open(os.path.join(root, name), encoding='utf-8') as f:
                        found.update(f.read())
                except (OSError, UnicodeDecodeError) as error:
                    fail(f'cannot read {os.path.join(root, name)}: {error}')
    return {c for c in found if ord(c) >= 0x20}


def subset(font, unicodes, text, out, extra=()):
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.txt') as listed:
        listed.write(''.join(sorted(text)))
        listed.flush()
        command = ['pyftsubset', font, '--unicodes=' + unicodes, '--text-file=' + listed.name,
                   '--no-hinting', '--output-file=' + out, *extra]
        result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f'pyftsubset could not cut {font}: {result.stderr.strip()}')


def in_ranges(c, ranges):
    for part in ranges.split(','):
        low, _, high = part[2:].partition('-')
        if int(low, 16) <= ord(c) <= int(high or low, 16):
            return True
    return False


def fonts(args):
    os.makedirs(args.out, exist_ok=True)
    used = characters(args.text)
    latin = os.path.join(args.out, 'DejaVuSans.ttf')
    subset(DEJAVU, LATIN, used, latin)
    # Characters beyond Latin go into both; the renderer takes a glyph from the first font
    # that has it.
    subset(CJK, CJK_ALWAYS, {c for c in used if not in_ranges(c, LATIN)},
           os.path.join(args.out, 'wqy-microhei.ttf'), ['--font-number=0'])


def png_chunks(data):
    at = 8
    while at + 12 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def png_chunk(kind, body):
    return struct.pack('>I4s', len(body), kind) + body + struct.pack(
        '>I', zlib.crc32(kind + body) & 0xffffffff)


def pictures(args):
    for root, _, names in os.walk(args.folder):
        for name in names:
            if not name.endswith('.png'):
                continue
            file = os.path.join(root, name)
            with open(file, 'rb') as f:
                data = f.read()
            if data[:8] != b'\x89PNG\r\n\x1a\n':
                fail(f'{file} is not a PNG file')
            chunks = list(png_chunks(data))
            try:
                pixels = zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT'))
            except zlib.error as error:
                fail(f'{file} has damaged pixel data: {error}')
            packed = zlib.compress(pixels, 9)
            out, placed = [data[:8]], False
            for kind, body in chunks:
                if kind != b'IDAT':
                    out.append(png_chunk(kind, body))
                elif not placed:
                    out.append(png_chunk(b'IDAT', packed))
                    placed = True
            smaller = b''.join(out)
            if len(smaller) < len(data):
                with open(file, 'wb') as f:
                    f.write(smaller)


def order_rules(path):
    first, later, group = [], [], None
    try:
        with open(path, encoding='utf-8') as f:
            lines = [line.split('#', 1)[0].strip() for line in f]
    except OSError as error:
        fail(f'cannot read {path}: {error}')
    group = first
    for line in lines:
        if not line:
            continue
        if line == '--- first frame':
            group = later
            continue
        group.append(line)
    if group is first:
        fail(f'{path} has no "--- first frame" line')
    return first, later


def rank(path, rules):
    """The position of the first rule naming the path (itself, or a folder ending in /)."""
    for i, rule in enumerate(rules):
        if path == rule or (rule.endswith('/') and path.startswith(rule)):
            return i
    return None


def pictures_under(folder):
    """(resource path without its extension, file relative to the folder) of each PNG."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            if name.endswith('.png'):
                relative = os.path.relpath(os.path.join(root, name), folder).replace(os.sep, '/')
                found.append((relative[:-len('.png')], relative))
    return sorted(found)


def late(args):
    first, later = order_rules(args.order)
    moved = 0
    for path, relative in pictures_under(args.resources):
        if rank(path, first) is not None or rank(path, later) is None:
            continue
        target = os.path.join(args.out, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.move(os.path.join(args.resources, relative), target)
        moved += 1
    if moved == 0:
        fail(f'{args.order} names no picture of {args.resources} after its first-frame line')


def media(args):
    try:
        with open(os.path.join(args.resources, 'web.json'), encoding='utf-8') as f:
            listed = json.load(f)['media']
    except (OSError, ValueError, KeyError, TypeError) as error:
        fail(f'cannot read the web list in {args.resources}: {error}')
    first, later = order_rules(args.order)
    entries = []
    for e in listed:
        path, web, file = e.get('path'), e.get('web'), e.get('file')
        if not all(isinstance(v, str) and v for v in (path, web, file)) or '..' in web.split('/'):
            fail(f'a damaged entry in web.json: {e}')
        source = os.path.join(args.resources, web)
        if not os.path.isfile(source):
            fail(f'{source} is missing (build the content target)')
        at_first, at_later = rank(path, first), rank(path, later)
        if at_first is not None:
            key = (0, at_first)
        elif at_later is not None:
            key = (1, at_later)
        else:  # unnamed: sounds before videos
            key = (2, 0 if path.startswith('Audio/') else 1)
        entries.append((key, path, e))
    for path, relative in pictures_under(args.pictures) if args.pictures else []:
        at_later = rank(path, later)
        entries.append(((1, at_later if at_later is not None else len(later)), path,
                        {'file': relative, 'web': relative, 'source': args.pictures}))
    entries.sort(key=lambda item: (item[0], item[1]))
    out = os.path.join(args.site, 'media')
    shutil.rmtree(out, ignore_errors=True)
    files = []
    for key, path, e in entries:
        target = os.path.join(out, e['web'])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(e.get('source', args.resources), e['web']), target)
        files.append({'file': APP_PREFIX + e['file'], 'url': 'media/' + e['web'],
                      'bytes': os.path.getsize(target), 'lead': e.get('lead', 0),
                      'length': e.get('length', 0), 'first': key[0] == 0})
    text = '{"version":1,"media":[\n' + ',\n'.join(
        json.dumps(f, separators=(',', ':')) for f in files) + '\n]}\n'
    with open(os.path.join(args.site, 'media.json'), 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description='Stages the page\'s fonts and media.')
    commands = parser.add_subparsers(dest='command', required=True)
    f = commands.add_parser('fonts')
    f.add_argument('--text', nargs='+', required=True)
    f.add_argument('--out', required=True)
    p = commands.add_parser('pictures')
    p.add_argument('folder')
    m = commands.add_parser('media')
    m.add_argument('--resources', required=True)
    m.add_argument('--order', required=True)
    m.add_argument('--site', required=True)
    m.add_argument('--pictures')
    late_parser = commands.add_parser('late')
    late_parser.add_argument('--resources', required=True)
    late_parser.add_argument('--order', required=True)
    late_parser.add_argument('--out', required=True)
    args = parser.parse_args()
    {'fonts': fonts, 'pictures': pictures, 'late': late, 'media': media}[args.command](args)


if __name__ == '__main__':
    main()
