#!/usr/bin/env python3
"""Seeds fuzz/corpus/<target>/ from the string literals of the tests.

Each target takes the literals of a few test files that look like its input
(YAML, rule text, JSON objects, dates ...), prefixed with the mode byte the
target reads first. Seeds are small (at most 2 KiB) and named by content, so
running the script again adds nothing twice. Run from the repository root.
"""
import hashlib
import json
import os
import re
import struct
import sys

LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)


def unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        n = body[i + 1]
        i += 2
        simple = {'n': b'\n', 't': b'\t', 'r': b'\r', '"': b'"', '\\': b'\\', "'": b"'", '0': b'\0', '?': b'?'}
        if n == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += len(m.group(0))
        elif n == 'u':
            out += chr(int(body[i:i + 4], 16)).encode('utf-8', 'surrogatepass')
            i += 4
        elif n == 'U':
            out += chr(int(body[i:i + 8], 16)).encode('utf-8', 'surrogatepass')
            i += 8
        else:
            out += simple.get(n, n.encode())
    return bytes(out)


def literals(path):
    text = open(path, encoding='utf-8').read()
    for m in LITERAL.finditer(text):
        if m.group(2) is not None:
            yield m.group(2).encode('utf-8')
        else:
            try:
                yield unescape(m.group(3))
            except Exception:
                continue


def is_json_object(b):
    try:
        return isinstance(json.loads(b), dict)
    except Exception:
        return False


def frame(b):
    return struct.pack('<I', len(b)) + b


TARGETS = {
    # target: (test files, predicate, mode bytes)
    'yaml': (['tests/yaml/yaml_loader_test.cpp', 'tests/yaml/yaml_round_trip_test.cpp'],
             lambda b: b':' in b or b'- ' in b, [b'\x00', b'\x01']),
    'rule': (['tests/config/rule_test.cpp', 'tests/config/clash_config_test.cpp'],
             lambda b: b',' in b and len(b) < 200, [b'']),
    'core_frames': (['tests/core/core_method_test.cpp', 'tests/core/core_events_test.cpp'],
                    is_json_object, [b'\x00\x01\x05\x40']),
    'spill_files': (['tests/core/spill_files_test.cpp', 'tests/core/connection_decoding_test.cpp'],
                    is_json_object, [b'\x00', b'\x01']),
    'stored_records': (['tests/settings/config_test.cpp', 'tests/profiles/profile_test.cpp',
                        'tests/settings/app_settings_test.cpp', 'tests/config/dns_test.cpp',
                        'tests/config/tun_test.cpp', 'tests/config/sniffer_ntp_test.cpp',
                        'tests/settings/golden/default_config.json'],
                       is_json_object, [bytes([i]) for i in range(12)]),
    'headers': (['tests/profiles/provider_headers_test.cpp', 'tests/profiles/panel_offers_test.cpp'],
                lambda b: 0 < len(b) < 300, [b'\x00', b'\x01', b'\x02']),
    'dates': (['tests/records/record_test.cpp', 'tests/payloads/connection_test.cpp'],
              lambda b: re.match(rb'^[+-]?\d{4}', b) is not None and len(b) < 64, [b'']),
    'input_parse': (['tests/common/input_parse_test.cpp', 'tests/common/text_ext_test.cpp'],
                    lambda b: 0 < len(b) < 300, [b'\x00', b'\x01', b'\x02', b'\x04']),
    # The mode byte picks YAML, JSON or JavaScript.
    'tokenizers': (['tests/quillet/syntax_highlighter_test.cpp'],
                   lambda b: 0 < len(b) < 300, [b'\x00', b'\x01', b'\x02']),
}


def write(target, seed):
    directory = os.path.join('fuzz', 'corpus', target)
    os.makedirs(directory, exist_ok=True)
    name = hashlib.sha1(seed).hexdigest()[:16]
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(seed)


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    for target, (files, keep, modes) in TARGETS.items():
        seen = []
        for path in files:
            if path.endswith('.json'):
                found = [open(path, 'rb').read()]
            else:
                found = literals(path)
            for b in found:
                if len(b) <= 2048 and keep(b) and b not in seen:
                    seen.append(b)
        for i, b in enumerate(seen[:limit]):
            write(target, modes[i % len(modes)] + b)
    # The pipe as a stream: two frames, the second cut short.
    call = b'{"method":"message","arguments":[{"type":"log","data":{"LogLevel":"info","Payload":"x"}}]}'
    write('core_frames', b'\x01\x03\x07\x40' + frame(call) + frame(b'{"id":"1","result":{}}')[:-3])
    # The codec: an IPC event, a hotkey spec, a failure, texts, a list.
    def text(s):
        return struct.pack('<I', len(s)) + s
    write('nimbrel_codec', b'\x00' + struct.pack('<i', 1) + b'\x01' + struct.pack('<I', 42) + text(b'{}') + b'\x01' + text(b'bye'))
    write('nimbrel_codec', b'\x01' + struct.pack('<II', 7, 65) + struct.pack('<I', 2) + struct.pack('<ii', 0, 5))
    write('nimbrel_codec', b'\x02' + struct.pack('<I', 7) + text('in use \u00e9'.encode()))
    write('nimbrel_codec', b'\x03' + text(b'hello'))
    write('nimbrel_codec', b'\x05' + struct.pack('<I', 1) + struct.pack('<III', 1, 2, 0))
    write('nimbrel_codec', b'\x06' + text(b'var a = 1') + text(b'{}'))


if __name__ == '__main__':
    main()
