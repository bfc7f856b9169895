#!/usr/bin/env python3
"""Writes QDPlay's .def file from exports.txt: make_def.py ARCH exports.txt out.def

The decorated names are exported as they stand, each aliasing the stdcall C function of the
same plain name (on i686 its symbol carries @ and the argument bytes)."""
import sys


def top_level_args(signature):
    # The function's own argument list starts at the first parenthesis (after its name).
    name_end = signature.index('(')
    depth, start, args = 0, name_end + 1, []
    for i in range(name_end, len(signature)):
        c = signature[i]
        if c == '(':
            depth += 1
            if depth == 1:
                start = i + 1
        elif c == ')':
            depth -= 1
            if depth == 0:
                args.append(signature[start:i].strip())
                break
        elif c == ',' and depth == 1:
            args.append(signature[start:i].strip())
            start = i + 1
    return [a for a in args if a and a != 'void']


def arg_bytes(signature):
    return sum(8 if a == 'unsigned __int64' else 4 for a in top_level_args(signature))


def main():
    arch, src, out = sys.argv[1:4]
    lines = ['LIBRARY QDPlay', 'EXPORTS']
    for line in open(src, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line or line.startswith('#'):
            continue
        name, signature = line.split('\t')
        if not name.startswith('?'):
            lines.append('    ' + name)
            continue
        plain = name[1:name.index('@@')]
        target = plain + ('@%d' % arg_bytes(signature) if arch == 'i686' else '')
        lines.append('    "%s" = %s' % (name, target))
    with open(out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
