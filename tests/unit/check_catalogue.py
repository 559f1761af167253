"""Checks one language's catalogue against the template made from the
sources: every marked text has a translation there, neither fuzzy nor
empty; every format keeps its placeholders (msgfmt --check); and no text
stayed in English (no Latin word outside placeholders, mnemonics and the
names that every language writes as they are).

    check_catalogue.py <msgfmt> <msgcmp> <template.pot> <language.po>
"""

import re
import subprocess
import sys

# What a translation may hold in Latin letters: printf placeholders.
_PLACEHOLDER = re.compile(r"%(\d+\$)?[-+ #0']*\d*(\.\d+)?[a-zA-Z]")
_LATIN_WORD = re.compile(r"[A-Za-z]{2,}")
# Names written the same in every language: the maker, and the program the
# metainfo says to install.
_NAMES = re.compile(r"\bDorvi\b|\bspeech-dispatcher\b")
# Contexts whose translation is a code, not a text.
_CODE_CONTEXTS = {"language tag"}


def _entries(po_text):
    """(context, msgid, msgstrs) of each entry; strings joined, unescaped."""
    def joined(lines):
        return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', lines)).encode().decode("unicode_escape").encode(
            "latin-1").decode()

    for block in po_text.split("\n\n"):
        lines = [line for line in block.splitlines() if not line.startswith("#")]
        text = "\n".join(lines)
        if "msgid" not in text:
            continue
        context = re.search(r'^msgctxt ((?:".*"\n?)+)', text, re.M)
        msgid = re.search(r'^msgid ((?:".*"\n?)+)', text, re.M)
        msgstrs = re.findall(r'^msgstr(?:\[\d+\])? ((?:".*"\n?)+)', text, re.M)
        yield (joined(context.group(1)) if context else None, joined(msgid.group(1)),
               [joined(s) for s in msgstrs])


def main(msgfmt, msgcmp, template, catalogue):
    problems = []
    run = subprocess.run([msgfmt, "--check", "--output-file=/dev/null", catalogue], capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"msgfmt --check:\n{run.stderr}")
    # Fuzzy and empty translations count as missing.
    run = subprocess.run([msgcmp, catalogue, template], capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"missing, fuzzy or empty:\n{run.stderr}")
    with open(catalogue, encoding="utf-8") as po:
        for context, msgid, msgstrs in _entries(po.read()):
            if not msgid or context in _CODE_CONTEXTS:
                continue
            for msgstr in msgstrs:
                latin = _LATIN_WORD.findall(_NAMES.sub("", _PLACEHOLDER.sub("", msgstr)))
                if latin:
                    problems.append(f"{msgid!r} still holds {latin} in {msgstr!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
