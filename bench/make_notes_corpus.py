#!/usr/bin/env python3
"""Generates a notes tree for the search benchmarks: nested folders of Markdown notes with
tags, links, dates and a little non-ASCII text, a few .gitignore files inside a Git work tree
(a bare .git folder is enough for the ignore rules), ignored drafts, and a few binary files.
With --digits most lines also carry numbers: dates, times, versions, numbered items, amounts,
long identifiers and digit runs that almost look like versions or dates, and some paragraphs are
single long lines.

Usage: make_notes_corpus.py OUT [--files N] [--megabytes M] [--seed S] [--digits]
The same arguments always give the same tree. OUT is emptied first if it holds an earlier corpus.
"""
import argparse
import os
import random
import shutil

WORDS = """the of and to in is it that for on with as was at by be this are from or have an
not they which one you had but all we can her has there been if more when will would who so no
note notes idea project meeting draft review plan design search index folder file link tag
garden research reading summary question answer todo later today tomorrow week month year
alpha beta gamma delta release version update change fix issue feature test build deploy
server client cache memory thread queue lock token cancel walker pattern query result hit
quick brown fox jumps over lazy dog lorem ipsum dolor sit amet consectetur adipiscing elit
sed do eiusmod tempor incididunt labore dolore magna aliqua enim minim veniam quis nostrud
exercitation ullamco laboris nisi aliquip commodo consequat duis aute irure reprehenderit
voluptate velit esse cillum fugiat nulla pariatur excepteur sint occaecat cupidatat proident
sunt culpa officia deserunt mollit anim laborum function variable compile runtime parser
markdown heading paragraph list table quote code block inline emphasis strong""".split()
UNICODE_WORDS = ["café", "naïve", "résumé", "Zürich", "日本語", "メモ", "Ελληνικά", "Привет", "coöperate"]
TAGS = ["idea", "project/alpha", "project/beta", "todo", "reading", "meeting", "garden", "review"]


def zipf_words(rng, n):
    # A skewed pick: common words dominate, as in real prose.
    k = len(WORDS)
    return [WORDS[min(int(rng.paretovariate(1.1)) - 1, k - 1)] if rng.random() < 0.7
            else WORDS[rng.randrange(k)] for _ in range(n)]


def number(rng):
    """One numeric token, as logs, changelogs, tables and journals hold them."""
    kind = rng.random()
    if kind < 0.12:
        return "%04d-%02d-%02d" % (rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28))
    if kind < 0.18:
        return "%02d.%02d.%04d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1990, 2030))
    if kind < 0.24:
        return "%02d:%02d:%02d" % (rng.randrange(24), rng.randrange(60), rng.randrange(60))
    if kind < 0.34:
        return "%s%d.%d.%d" % (rng.choice(["", "", "v"]), rng.randrange(20), rng.randrange(40), rng.randrange(200))
    if kind < 0.42:
        return "%d.%d" % (rng.randrange(100), rng.randrange(1000))  # a version or an amount
    if kind < 0.46:
        return "%d.%d.%d.%d" % tuple(rng.randrange(256) for _ in range(4))
    if kind < 0.52:
        return "%d,%03d.%02d" % (rng.randrange(1, 999), rng.randrange(1000), rng.randrange(100))
    if kind < 0.58:
        return str(rng.randrange(10 ** 8, 10 ** 14))  # an identifier or a timestamp
    if kind < 0.62:
        return "%d." % rng.randrange(1, 10 ** 6)  # a number that ends a sentence
    if kind < 0.66:
        return "#%d" % rng.randrange(1, 99999)
    if kind < 0.70:
        return "%d%%" % rng.randrange(101)
    return str(rng.randrange(1, 10 ** rng.randint(1, 5)))


def digit_line(rng):
    words = zipf_words(rng, rng.randint(4, 12))
    for _ in range(rng.randint(1, 4)):
        words.insert(rng.randrange(len(words) + 1), number(rng))
    return " ".join(words)


def digit_block(rng):
    kind = rng.random()
    if kind < 0.3:  # numbered items, some of them nested
        lines = []
        for i in range(1, rng.randint(3, 12)):
            prefix = "%d." % i if rng.random() < 0.7 else "%d.%d." % (i, rng.randint(1, 9))
            lines.append("%s%s %s" % ("   " * (rng.random() < 0.2), prefix, digit_line(rng)))
        return "\n".join(lines)
    if kind < 0.45:  # a table of figures
        cols = rng.randint(3, 6)
        rows = ["| " + " | ".join(rng.choice(WORDS) for _ in range(cols)) + " |", "|" + "---|" * cols]
        for _ in range(rng.randint(2, 10)):
            rows.append("| " + " | ".join(number(rng) for _ in range(cols)) + " |")
        return "\n".join(rows)
    if kind < 0.6:  # a log excerpt
        return "\n".join("%s %s %s" % (number(rng), number(rng), digit_line(rng)) for _ in range(rng.randint(2, 8)))
    lines = [digit_line(rng) if rng.random() < 0.85 else " ".join(zipf_words(rng, 10))
             for _ in range(rng.randint(2, 8))]
    # prose where most lines hold a number; half of it a paragraph on one line, as editors
    # that wrap softly write it
    return " ".join(lines) if rng.random() < 0.5 else "\n".join(lines)


def paragraph(rng):
    words = zipf_words(rng, rng.randint(20, 90))
    if rng.random() < 0.15:
        words.insert(rng.randrange(len(words)), rng.choice(UNICODE_WORDS))
    if rng.random() < 0.2:
        words.insert(rng.randrange(len(words)), "#" + rng.choice(TAGS))
    if rng.random() < 0.2:
        words.insert(rng.randrange(len(words)), "[[note %d]]" % rng.randrange(20000))
    if rng.random() < 0.1:
        words.insert(rng.randrange(len(words)), "%04d-%02d-%02d" % (rng.randint(2015, 2025), rng.randint(1, 12), rng.randint(1, 28)))
    # Wrap to lines of about 80 characters.
    lines, line = [], []
    for w in words:
        line.append(w)
        if sum(len(x) + 1 for x in line) > 80:
            lines.append(" ".join(line))
            line = []
    if line:
        lines.append(" ".join(line))
    return "\n".join(lines)


def note(rng, size, digits=False):
    parts = ["---", "title: Note %d" % rng.randrange(100000), "tags: [%s]" % rng.choice(TAGS), "---", ""]
    total = sum(len(p) + 1 for p in parts)
    while total < size:
        kind = rng.random()
        if digits and kind < 0.7:
            block = digit_block(rng)
        elif kind < 0.1:
            block = "#" * rng.randint(1, 3) + " " + " ".join(zipf_words(rng, rng.randint(2, 6)))
        elif kind < 0.2:
            block = "\n".join("- " + " ".join(zipf_words(rng, rng.randint(3, 10))) for _ in range(rng.randint(2, 6)))
        elif kind < 0.25:
            block = "```\n" + "\n".join("x = compute(%d)" % rng.randrange(1000) for _ in range(rng.randint(2, 8))) + "\n```"
        else:
            block = paragraph(rng)
        parts.append(block)
        parts.append("")
        total += len(block) + 2
    return "\n".join(parts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--megabytes", type=float, default=200)
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--digits", action="store_true", help="numbers in most lines")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    out = os.path.abspath(args.out)
    if os.path.exists(out):
        if not os.path.exists(os.path.join(out, ".tovra-corpus")):
            raise SystemExit("%s exists and is not a generated corpus; refusing to empty it" % out)
        shutil.rmtree(out)
    os.makedirs(os.path.join(out, ".git"))
    with open(os.path.join(out, ".git", "HEAD"), "w") as f:
        f.write("ref: refs/heads/main\n")
    with open(os.path.join(out, ".tovra-corpus"), "w") as f:
        f.write("generated by make_notes_corpus.py\n")
    with open(os.path.join(out, ".gitignore"), "w") as f:
        f.write("*.tmp.md\nbuild/\n")

    folders = [""]
    for _ in range(max(1, args.files // 25)):
        parent = rng.choice(folders)
        if parent.count("/") >= 4:
            parent = ""
        folders.append(os.path.join(parent, "%s-%d" % (rng.choice(WORDS), rng.randrange(1000))) if parent
                       else "%s-%d" % (rng.choice(WORDS), rng.randrange(1000)))
    for folder in folders:
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    for folder in rng.sample(folders[1:], min(30, len(folders) - 1)):
        with open(os.path.join(out, folder, ".gitignore"), "w") as f:
            f.write("drafts/\n!keep.tmp.md\n")
        os.makedirs(os.path.join(out, folder, "drafts"), exist_ok=True)
        with open(os.path.join(out, folder, "drafts", "ignored.md"), "w") as f:
            f.write(note(rng, 4000))

    mean = args.megabytes * 1e6 / args.files
    for i in range(args.files):
        folder = rng.choice(folders)
        size = int(min(max(rng.lognormvariate(0, 0.8) * mean * 0.73, 200), 40 * mean))
        name = "%s %d.md" % (rng.choice(WORDS).capitalize(), i)
        if i % 500 == 7:
            name = "scratch %d.tmp.md" % i  # ignored by the root .gitignore
        with open(os.path.join(out, folder, name), "w", encoding="utf-8") as f:
            f.write(note(rng, size, args.digits))
    for i in range(12):
        folder = rng.choice(folders)
        data = bytes(rng.randrange(256) for _ in range(20000))
        with open(os.path.join(out, folder, "binary %d.md" % i), "wb") as f:
            f.write(b"# looks like a note\n" + data)
        with open(os.path.join(out, folder, "image %d.png" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
