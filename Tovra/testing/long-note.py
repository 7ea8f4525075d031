#!/usr/bin/env python3
"""long-note.py PATH [LINES]: writes a long Markdown note of LINES lines (default 20,000, about
1 MB), the same every time: headings, paragraphs, task lists, code blocks and tables, with some
emphasis, links and non-ASCII text. Ends with a line break."""
import random
import sys

path = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(19)
words = ["note", "markdown", "idea", "plan", "the", "a", "garden", "river", "ledger", "draft", "**bold**",
         "*soft*", "`code`", "[link](https://example.org)", "über", "😀", "naïve"]


def word():
    return rng.choice(words)


lines, block = [], 0
while len(lines) < count:
    kind, block = block % 12, block + 1
    if kind == 0:
        lines += ["## Section %d" % block, ""]
    elif kind == 4:
        lines += ["- [ ] %s %s" % (word(), word()), "- " + word(), "- %s %s" % (word(), word()), ""]
    elif kind == 7:
        lines += ["```", "let x = %d;" % block, "```", ""]
    elif kind == 10:
        lines += ["| a | b |", "|---|---|", "| %s | %s |" % (word(), word()), ""]
    else:
        lines += [" ".join(word() for _ in range(rng.randint(9, 14))) + "." for _ in range(rng.randint(3, 6))]
        lines.append("")
with open(path, "w", encoding="utf-8") as out:
    out.write("\n".join(lines[:count]) + "\n")
