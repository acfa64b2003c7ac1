#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_format: real patterns of the framework's text tables and the
platform's own examples, each with a fitting and an unfitting argument list (format of the
input: see Tests/Fuzz/FuzzFormat.cpp). Run again after changing it; the files are kept in git."""
import os
import struct
import sys

SIGNED, UNSIGNED, DOUBLE, WIDE16, NARROW, POINTER, CHAR, NULLSTR, WIDE32 = range(9)


def arg(kind, value=None):
    if kind in (SIGNED, POINTER):
        return bytes([kind]) + struct.pack('<q', value)
    if kind == UNSIGNED:
        return bytes([kind]) + struct.pack('<Q', value)
    if kind == DOUBLE:
        return bytes([kind]) + struct.pack('<d', value)
    if kind == WIDE16:
        return bytes([kind, len(value)]) + value.encode('utf-16-le')
    if kind == WIDE32:
        return bytes([kind, len(value)]) + value.encode('utf-32-le')
    if kind == NARROW:
        data = value.encode('utf-8') if isinstance(value, str) else value
        return bytes([kind, len(data)]) + data
    if kind == CHAR:
        return bytes([kind]) + struct.pack('<I', value)
    if kind == NULLSTR:
        return bytes([kind, value])
    raise ValueError(kind)


SEEDS = {
    'library-missing': ('The library %s named in the plug-in description cannot be found.', [arg(WIDE16, '/opt/app/plugins/libA.so')]),
    'library-too-large': ('Die Bibliothek %s ist zu groß: höchstens %lld Bytes.', [arg(WIDE16, 'libBig.so'), arg(SIGNED, 1 << 40)]),
    'error-code': ('A background job ended with the error code %d.', [arg(SIGNED, -536866252)]),
    'swapped-arguments': ('%d bytes in %s', [arg(WIDE16, 'libA.so'), arg(SIGNED, 42)]),
    'too-few': ('%s %s %d %lld %x', [arg(NARROW, 'only one')]),
    'hex-widths': ('0x%08x %X %#o %-6u| %+d % d', [arg(UNSIGNED, 0xE0001234), arg(UNSIGNED, 255), arg(SIGNED, 8), arg(SIGNED, -1), arg(SIGNED, 5), arg(SIGNED, 7)]),
    'i64': ('%I64d %I64u %I32d %Id %zu %hd %hhu', [arg(SIGNED, -(1 << 62)), arg(UNSIGNED, (1 << 64) - 1), arg(SIGNED, 1 << 33), arg(SIGNED, -2), arg(UNSIGNED, 3), arg(SIGNED, 70000), arg(UNSIGNED, 300)]),
    'star': ('[%*d] [%-*s] [%.*s] [%*.*f]', [arg(SIGNED, 8), arg(SIGNED, 1), arg(SIGNED, -5), arg(WIDE16, 'ab'), arg(SIGNED, 2), arg(NARROW, 'abcdef'), arg(SIGNED, 10), arg(SIGNED, 3), arg(DOUBLE, 3.14159)]),
    'star-huge': ('%*d|%.*f|%4096.4096e', [arg(SIGNED, 1 << 40), arg(SIGNED, 1), arg(SIGNED, 99999), arg(DOUBLE, 1e308), arg(DOUBLE, -2.5e-300)]),
    'floats': ('%f %e %g %a %.0f %10.3E %G', [arg(DOUBLE, float('inf')), arg(DOUBLE, float('nan')), arg(DOUBLE, 1e-320), arg(DOUBLE, 0.1), arg(SIGNED, 3), arg(DOUBLE, -0.0), arg(DOUBLE, 1e21)]),
    'strings': ('%s|%ls|%ws|%S|%hs|%.3s|%10s', [arg(WIDE16, 'wide'), arg(NARROW, 'narrow \xe4'), arg(WIDE32, '\U0001F600x'), arg(NULLSTR, 1), arg(NULLSTR, 0), arg(NARROW, b'\xff\xfe\xc3'), arg(WIDE16, '\u00e9t\u00e9')]),
    'chars': ('%c%c%c%c %lc', [arg(CHAR, 0x41), arg(CHAR, 0xD800), arg(CHAR, 0x110000), arg(SIGNED, 0x263A), arg(CHAR, 0x1F600)]),
    'pointers': ('%p %p %p %s', [arg(POINTER, 0x1234), arg(POINTER, 0), arg(SIGNED, -1), arg(POINTER, 0x10)]),
    'percent-n': ('%n%%%5%%-%q%', [arg(POINTER, 0x1000)]),
    'wrong-kinds': ('%d %u %x %s %c %p %f', [arg(WIDE16, 's'), arg(DOUBLE, 2.5), arg(NARROW, 'n'), arg(SIGNED, 5), arg(DOUBLE, 65.0), arg(DOUBLE, 1.0), arg(NARROW, 'x')]),
    'one-integer-flags': ('[%-+08.3lld]', [arg(SIGNED, -42)]),
    'one-integer-hex': ('id 0x%#010hX.', [arg(UNSIGNED, 0xABCDEF)]),
    'one-integer-cut': ('%hhd|', [arg(SIGNED, 0x1FF)]),
    'no-arguments': ('Plain text without conversions, and one at the end %', []),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'corpus', 'fuzz_format')
    os.makedirs(out, exist_ok=True)
    for name, (pattern, args) in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(pattern.encode('utf-8') + b'\0' + b''.join(args))


main()
