#!/usr/bin/env python3
"""Writes the page's offline files into the site's folder, once every other file is there:

    offline-list.py SITE SW_JS OFFLINE_JS

SITE/sw.js (from SW_JS) gets the list of the site's files with the SHA-256 of each and the
build's version; SITE/offline.js (from OFFLINE_JS) gets the version too, so that a page knows
which build it was loaded from. The version is a hash over every file's path and content (the
worker's own code too), so it changes whenever any file does.
"""
import hashlib
import json
import os
import sys

SW_LINE = 'const kBuild = {"version": "", "files": []};'
PAGE_LINE = "const kVersion = '';"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def fill(template, line, value, name):
    if template.count(line) != 1:
        sys.exit(f"{name}: expected the line {line!r} once, for the build to fill in")
    return template.replace(line, value)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: offline-list.py SITE SW_JS OFFLINE_JS")
    site, sw_template_path, page_template_path = sys.argv[1:]
    with open(sw_template_path, encoding="utf-8") as f:
        sw_template = f.read()
    with open(page_template_path, encoding="utf-8") as f:
        page_template = f.read()

    files = {}
    for folder, dirs, names in os.walk(site):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in names:
            if name.startswith("."):
                continue
            full = os.path.join(folder, name)
            path = os.path.relpath(full, site).replace(os.sep, "/")
            if path in ("sw.js", "offline.js"):
                continue
            with open(full, "rb") as f:
                files[path] = sha256(f.read())
    if "index.html" not in files:
        sys.exit(f"{site}: no index.html; the page's folder is not built")

    # offline.js counts with its own text before the version goes in, and the worker with its
    # own code: a new worker is a new version too.
    files["offline.js"] = sha256(page_template.encode("utf-8"))
    listing = "".join(f"{path}\n{files[path]}\n" for path in sorted(files))
    listing += f"sw.js\n{sha256(sw_template.encode('utf-8'))}\n"
    version = sha256(listing.encode("utf-8"))[:16]

    page = fill(page_template, PAGE_LINE, f"const kVersion = '{version}';", page_template_path)
    files["offline.js"] = sha256(page.encode("utf-8"))
    build = {"version": version,
             "files": [{"path": path, "sha256": files[path]} for path in sorted(files)]}
    sw = fill(sw_template, SW_LINE, "const kBuild = " + json.dumps(build, separators=(",", ":")) + ";",
              sw_template_path)
    with open(os.path.join(site, "offline.js"), "w", encoding="utf-8") as f:
        f.write(page)
    with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(sw)
    print(f"offline: {len(files)} files, version {version}")


if __name__ == "__main__":
    main()
