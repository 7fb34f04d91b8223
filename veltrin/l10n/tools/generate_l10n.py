#!/usr/bin/env python3
"""Generates the localisation accessors and catalogue tables from the
checked-in catalogues (one JSON file per locale, see catalogues/README.md).

Outputs, all below --out:
  app_localizations.h            the AppLocalizations class (template + one
                                 declaration per accessor); rewritten only
                                 when its content changes, so editing a text
                                 recompiles nothing that includes it
  app_localizations_accessors.cpp  the accessor bodies
  catalogue_tables.cpp           one constant entry table per locale

The English catalogue (en.json) defines the key set, the order, the argument
names and kinds of every message function, and the keys that have no
accessor. Every other catalogue must hold the same keys in the same order,
with the same number of arguments for each function. Any violation stops the
build with a message naming the file and the key.
"""

import argparse
import json
import os
import re
import sys

LOCALE_ORDER = ["en", "es", "fr", "ja", "ko", "ru", "zh_CN"]
ARG_KINDS = {
    "text": "const QString &",
    "integer": "qint64 ",
    "number": "double ",
    "value": "const QVariant &",
}
CATEGORIES = ["zero", "one", "two", "few", "many", "other"]
CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch
    char char8_t char16_t char32_t class compl concept const consteval constexpr
    constinit const_cast continue co_await co_return co_yield decltype default
    delete do double dynamic_cast else enum explicit export extern false float
    for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast
    requires return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename
    union unsigned using virtual void volatile wchar_t while xor xor_eq import
    module emit signals slots foreach forever""".split()
)
KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
ARG_RE = re.compile(r"^([a-z][A-Za-z0-9]*):(text|integer|number|value)$")


class CatalogueError(Exception):
    pass


def fail(path, key, message):
    where = os.path.basename(path) + (f", key '{key}'" if key else "")
    raise CatalogueError(f"{where}: {message}")


def no_duplicates(pairs):
    seen = {}
    for k, v in pairs:
        if k in seen:
            raise CatalogueError(f"duplicate key '{k}'")
        seen[k] = v
    return seen


def placeholders(path, key, template, arg_count, allow_plural):
    """Returns the argument indexes a template uses; rejects stray braces."""
    used = set()
    i = 0
    while i < len(template):
        c = template[i]
        if c == "{":
            if template.startswith("{{", i):
                i += 2
                continue
            end = template.find("}", i)
            if end < 0:
                fail(path, key, f"unclosed '{{' in {template!r}")
            name = template[i + 1:end]
            if name == "plural":
                if not allow_plural:
                    fail(path, key, "'{plural}' needs 'pluralArg' and 'forms'")
            elif name.isdigit():
                index = int(name)
                if index >= arg_count:
                    fail(path, key, f"placeholder {{{index}}} but only {arg_count} argument(s)")
                used.add(index)
            else:
                fail(path, key, f"unknown placeholder {{{name}}}")
            i = end + 1
        elif c == "}":
            if template.startswith("}}", i):
                i += 2
                continue
            fail(path, key, f"stray '}}' in {template!r}")
        else:
            i += 1
    return used


def read_catalogue(path, english=None):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError, CatalogueError) as e:
        raise CatalogueError(f"{os.path.basename(path)}: {e}")
    locale = data.get("locale")
    stem = os.path.splitext(os.path.basename(path))[0]
    if locale != stem:
        fail(path, None, f"'locale' must be the file name without .json ({stem!r})")
    if locale not in LOCALE_ORDER:
        fail(path, None, f"unknown locale {locale!r}; known: {', '.join(LOCALE_ORDER)}")
    messages = data.get("messages")
    if not isinstance(messages, dict) or not messages:
        fail(path, None, "'messages' must be a non-empty object")
    if english is None:
        without = data.get("withoutAccessor", [])
        if not isinstance(without, list) or any(k not in messages for k in without):
            fail(path, None, "'withoutAccessor' must list keys of 'messages'")
    elif "withoutAccessor" in data:
        fail(path, None, "'withoutAccessor' belongs to en.json only")

    entries = []
    for key, value in messages.items():
        if not KEY_RE.match(key):
            fail(path, key, "keys are lower camel case ASCII letters and digits")
        en = english["byKey"].get(key) if english else None
        if english and en is None:
            fail(path, key, "key is not in en.json")
        if isinstance(value, str):
            if en and en["args"]:
                fail(path, key, f"en.json has a message function with {len(en['args'])} argument(s) here")
            entries.append({"key": key, "text": value, "args": [], "pluralArg": -1, "forms": {}})
            continue
        if not isinstance(value, dict):
            fail(path, key, "an entry is a text or an object")
        unknown = set(value) - {"args", "text", "pluralArg", "forms"}
        if unknown:
            fail(path, key, f"unknown member(s) {sorted(unknown)}")
        if english is None or "args" in value:
            raw_args = value.get("args")
            if not isinstance(raw_args, list) or not raw_args:
                fail(path, key, "'args' must be a non-empty list of 'name:kind'")
            args = []
            for a in raw_args:
                m = ARG_RE.match(a) if isinstance(a, str) else None
                if not m:
                    fail(path, key, f"argument {a!r} is not 'name:kind' (kinds: {', '.join(ARG_KINDS)})")
                args.append((m.group(1), m.group(2)))
            if en and len(args) != len(en["args"]):
                fail(path, key, f"{len(args)} argument(s), en.json has {len(en['args'])}")
        else:
            args = en["args"]
        if en and not en["args"]:
            fail(path, key, "en.json has a fixed text here")
        plural_arg = value.get("pluralArg", -1)
        forms = value.get("forms", {})
        has_plural = "pluralArg" in value or "forms" in value
        if has_plural:
            if not isinstance(plural_arg, int) or not 0 <= plural_arg < len(args):
                fail(path, key, "'pluralArg' must be the index of an argument")
            if args[plural_arg][1] not in ("integer", "number"):
                fail(path, key, "the plural argument must be an integer or a number")
            if not isinstance(forms, dict) or "other" not in forms:
                fail(path, key, "'forms' must give at least 'other'")
            for cat, text in forms.items():
                if cat not in CATEGORIES:
                    fail(path, key, f"unknown plural category {cat!r}")
                if not isinstance(text, str):
                    fail(path, key, f"form {cat!r} must be a text")
        text = value.get("text", "{plural}" if has_plural else None)
        if not isinstance(text, str):
            fail(path, key, "a message function needs 'text' or 'pluralArg' with 'forms'")
        used = placeholders(path, key, text, len(args), has_plural)
        if has_plural and "{plural}" not in text:
            fail(path, key, "'text' must contain '{plural}' when the entry has forms")
        for cat, form in forms.items():
            used |= placeholders(path, key, form, len(args), False)
        if has_plural:
            used.add(plural_arg)
        if english is None and len(used) != len(args):
            missing = [args[i][0] for i in range(len(args)) if i not in used]
            fail(path, key, f"argument(s) {missing} appear in no text")
        entries.append({"key": key, "text": text, "args": args, "pluralArg": plural_arg, "forms": forms})

    if english:
        keys = [e["key"] for e in entries]
        if keys != english["keys"]:
            missing = [k for k in english["keys"] if k not in set(keys)]
            if missing:
                fail(path, None, f"{len(missing)} key(s) missing, first: {missing[0]}")
            fail(path, None, "keys must stand in the order of en.json")
    else:
        keys = [e["key"] for e in entries]
        if keys != sorted(keys):
            bad = next(a for a, b in zip(keys, sorted(keys)) if a != b)
            fail(path, bad, "keys must stand in ascending order of their character codes")
    return {
        "path": path,
        "locale": locale,
        "entries": entries,
        "keys": [e["key"] for e in entries],
        "byKey": {e["key"]: e for e in entries},
        "withoutAccessor": data.get("withoutAccessor", []),
    }


def cpp_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    return 'u"' + "".join(out) + '"'


def accessor_name(key):
    return key + "_" if key in CPP_KEYWORDS else key


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def generate(catalogue_dir, template_path, out_dir):
    files = sorted(f for f in os.listdir(catalogue_dir) if f.endswith(".json"))
    if "en.json" not in files:
        raise CatalogueError("en.json is missing")
    english = read_catalogue(os.path.join(catalogue_dir, "en.json"))
    catalogues = {"en": english}
    for name in files:
        if name == "en.json":
            continue
        cat = read_catalogue(os.path.join(catalogue_dir, name), english)
        catalogues[cat["locale"]] = cat
    ordered = [catalogues[l] for l in LOCALE_ORDER if l in catalogues]
    without = set(english["withoutAccessor"])
    index_of = {k: i for i, k in enumerate(english["keys"])}

    # Header: declarations only, so that including it stays cheap.
    decls = []
    for e in english["entries"]:
        if e["key"] in without:
            continue
        params = ", ".join(f"{ARG_KINDS[kind]}{name}" for name, kind in e["args"])
        decls.append(f"    QString {accessor_name(e['key'])}({params}) const;")
    with open(template_path, encoding="utf-8") as f:
        template = f.read()
    marker = "    // @ACCESSORS@\n"
    if marker not in template:
        raise CatalogueError("template lacks the accessor marker")
    header = template.replace(marker, "\n".join(decls) + "\n")
    header = "// Generated by veltrin/l10n/tools/generate_l10n.py from the catalogues. Do not edit.\n" + header
    header = header.replace("@MESSAGE_KEY_COUNT@", str(len(english["entries"])))
    header = header.replace("@ACCESSOR_COUNT@", str(len(decls)))

    # Accessor bodies: each reads its key through the lookup with the English
    # entry of the same index as its own text.
    body = [
        "// Generated by veltrin/l10n/tools/generate_l10n.py from the catalogues. Do not edit.",
        '#include "veltrin/l10n/app_localizations.h"',
        '#include "veltrin/l10n/message_lookup.h"',
        "",
        "namespace veltrin {",
        "",
    ]
    for e in english["entries"]:
        if e["key"] in without:
            continue
        i = index_of[e["key"]]
        params = ", ".join(f"{ARG_KINDS[kind]}{name}" for name, kind in e["args"])
        if e["args"]:
            values = ", ".join(
                f"QVariant({name})" if kind != "value" else name for name, kind in e["args"]
            )
            call = f"l10n::lookupMessage({i}, QVariantList{{{values}}})"
        else:
            call = f"l10n::lookupMessage({i})"
        body.append(f"QString AppLocalizations::{accessor_name(e['key'])}({params}) const {{ return {call}; }}")
    body += ["", "} // namespace veltrin", ""]

    # Tables.
    tables = [
        "// Generated by veltrin/l10n/tools/generate_l10n.py from the catalogues. Do not edit.",
        '#include "veltrin/l10n/catalogue_table.h"',
        "",
        "#include <iterator>",
        "",
        "namespace veltrin::l10n {",
        "namespace {",
        "",
    ]
    for cat in ordered:
        ident = cat["locale"].replace("_", "")
        tables.append(f"constexpr CatalogueEntry kEntries_{ident}[] = {{")
        for e in cat["entries"]:
            mask = 0
            forms = []
            for bit, c in enumerate(CATEGORIES):
                if c in e["forms"]:
                    mask |= 1 << bit
                    forms.append(cpp_string(e["forms"][c]))
                else:
                    forms.append("{}")
            tables.append(
                f"    {{{cpp_string(e['key'])}, {cpp_string(e['text'])}, {len(e['args'])}, "
                f"{e['pluralArg']}, {mask}, {{{', '.join(forms)}}}}},"
            )
        tables.append("};")
        tables.append("")
    tables.append("constexpr CatalogueTable kTables[] = {")
    for cat in ordered:
        ident = cat["locale"].replace("_", "")
        tables.append(
            f"    {{{cpp_string(cat['locale'])}, kEntries_{ident}, "
            f"int(std::size(kEntries_{ident}))}},"
        )
    tables += [
        "};",
        "",
        "} // namespace",
        "",
        "std::span<const CatalogueTable> catalogueTables() { return kTables; }",
        "",
        "} // namespace veltrin::l10n",
        "",
    ]

    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "app_localizations.h"), header)
    write_if_changed(os.path.join(out_dir, "app_localizations_accessors.cpp"), "\n".join(body))
    write_if_changed(os.path.join(out_dir, "catalogue_tables.cpp"), "\n".join(tables))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--catalogues", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        generate(args.catalogues, args.template, args.out)
    except CatalogueError as e:
        print(f"generate_l10n: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
