#!/usr/bin/env python3
"""Generates the folder bench/portable-copy-vs-zip copies: notes/NNNN.md, 2,000 notes of about
16 KB of prose with some non-ASCII words and image links, and images/NNN.png, 300 files of about
1.2 MB of incompressible bytes behind a PNG signature, as real (already compressed) pictures are.
About 400 MB in all; the same tree on every run.

Usage: make_copy_corpus.py OUT
"""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(64)
words = ("note idea link image folder copy archive portable text heading list quote table code "
         "café naïve Zürich résumé the of and to in is it that for on with as at by").split()
os.makedirs(out + "/notes")
os.makedirs(out + "/images")
for i in range(2000):
    lines = ["# Note %d" % i, ""]
    while sum(len(line) + 1 for line in lines) < 16000:
        lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(8, 20))))
        if rng.random() < 0.05:
            lines.append("![](../images/%03d.png)" % rng.randrange(300))
    with open("%s/notes/%04d.md" % (out, i), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
for i in range(300):
    with open("%s/images/%03d.png" % (out, i), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + rng.randbytes(1228800 + rng.randrange(4096)))
