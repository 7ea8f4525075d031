# exported-menu.py BUS PATH MENU - prints one top-level menu of a menu bar that GTK exports on the
# session bus (org.gtk.Menus), read with gdbus: "title" per item, "title ▸" for a submenu whose
# items follow indented, "—" between non-empty sections.
import ast
import subprocess
import sys

bus, path, wanted = sys.argv[1:4]


def literal(text):
    """GVariant's printed form as a Python literal."""
    out, i, quote = [], 0, None
    while i < len(text):
        c = text[i]
        if quote:
            out.append(c)
            if c == '\\':
                out.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in '\'"':
            quote = c
            out.append(c)
        elif c == '<':
            out.append('(')
        elif c == '>':
            out.append(',)')
        elif text.startswith('@', i):
            # A typed empty value such as "@a{sv} {}": its type goes.
            while text[i] != ' ':
                i += 1
        else:
            for word, value in (('uint32 ', ''), ('int32 ', ''), ('uint64 ', ''), ('int64 ', ''), ('byte ', ''),
                                ('objectpath ', ''), ('true', 'True'), ('false', 'False')):
                if text.startswith(word, i):
                    out.append(value)
                    i += len(word) - 1
                    break
            else:
                out.append(c)
        i += 1
    return ast.literal_eval(''.join(out))


menus = {}


def load(groups):
    reply = subprocess.run(['gdbus', 'call', '--session', '--dest', bus, '--object-path', path,
                            '--method', 'org.gtk.Menus.Start', '[' + ', '.join(map(str, groups)) + ']'],
                           check=True, capture_output=True, text=True).stdout
    (entries,) = literal(reply)
    new = set()
    for group, menu, items in entries:
        menus[(group, menu)] = items
        for item in items:
            for link in (':section', ':submenu'):
                if link in item:
                    (target,) = item[link]
                    if target[0] not in {g for g, _ in menus} and target[0] not in groups:
                        new.add(target[0])
    if new:
        load(sorted(new))


def items(menu):
    """The items of a menu with its sections flattened, "—" between non-empty ones."""
    out = []
    for item in menus.get(menu, []):
        if ':section' in item:
            (target,) = item[':section']
            inner = items(tuple(target))
            if inner:
                if out:
                    out.append(('—', None))
                out.extend(inner)
        else:
            (label,) = item.get('label', ('',))
            sub = item.get(':submenu')
            out.append((label, tuple(sub[0]) if sub else None))
    while out and out[-1][0] == '—':
        out.pop()
    return out


def show(menu, indent):
    for label, sub in items(menu):
        print(indent + label + (' ▸' if sub else ''))
        if sub:
            show(sub, indent + '  ')


load([0])
for label, sub in items((0, 0)):
    if label.replace('_', '') == wanted and sub:
        show(sub, '')
        break
else:
    sys.exit(1)
