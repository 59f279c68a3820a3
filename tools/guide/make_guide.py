#!/usr/bin/env python3
"""Makes the user guide's HTML from its Markdown, for the service's /guide page and the window.

    make_guide.py GUIDE_MD ANCHORS_TSV --web OUT.html --window OUT.html --anchors OUT.json

Headings get the ids a Markdown viewer would give them (lower case, punctuation dropped, spaces
made hyphens), so that the contents' links work in the repository's view as well. Each remark's
entry gets the anchor the anchor table names for it, and the table goes out as JSON for the front
ends. A link to an anchor that is not there, a row of the table that matches no entry and an entry
without a row stop the build, so that the guide, the table and the front ends cannot drift apart.
"""
import argparse
import html
import json
import re
import sys

import markdown

CODE_LINE = re.compile(r'^(<p>)?<code>(.*?)</code>', re.S)


def slug(text, separator='-'):
    text = re.sub(r'[^\w\- ]', '', text.strip().lower())
    return text.replace(' ', separator)


def read_anchors(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) not in (2, 3) or not fields[0] or not fields[1]:
                sys.exit(f'{path}:{number}: want ANCHOR<TAB>REMARK BEGINNING[<TAB>TIP]')
            if not re.fullmatch(r'[a-z0-9-]+', fields[0]):
                sys.exit(f'{path}:{number}: an anchor is lower-case latin letters, digits and hyphens')
            rows.append({'anchor': fields[0], 'begins': fields[1], 'tip': fields[2] if len(fields) == 3 else ''})
    return rows


def remark_lines(body):
    """The lines of the remarks' paragraphs: a paragraph that begins with a remark quoted as code,
    each of its lines that begins so (a remark's variants stand on lines of their own)."""
    for para in re.finditer(r'<p><code>.*?</p>', body, re.S):
        start = para.start()
        for line in para.group(0).split('\n'):
            m = CODE_LINE.match(line)
            if m:
                yield start + (len(m.group(1)) if m.group(1) else 0), html.unescape(m.group(2))
            start += len(line) + 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('guide')
    ap.add_argument('anchors')
    ap.add_argument('--web', required=True)
    ap.add_argument('--window', required=True)
    ap.add_argument('--anchors-json', required=True)
    args = ap.parse_args()

    with open(args.guide, encoding='utf-8') as f:
        source = f.read()
    md = markdown.Markdown(extensions=['tables', 'fenced_code', 'toc'],
                           extension_configs={'toc': {'slugify': slug}})
    body = md.convert(source)
    title = re.search(r'^# (.+)$', source, re.M).group(1)

    # The remarks are the entries of the section that lists them all; elsewhere a remark may be
    # quoted in passing.
    rows = read_anchors(args.anchors)
    section = re.search(r'<h2 id="5-[^"]*">.*?(?=<h2 )', body, re.S)
    if not section:
        sys.exit(f'{args.guide}: no section 5 with the remarks')
    entries = [(section.start() + pos, text) for pos, text in remark_lines(section.group(0))]

    def row_of(text):
        matching = [r for r in rows if text.startswith(r['begins'])]
        return max(matching, key=lambda r: len(r['begins'])) if matching else None

    placed = {}
    for pos, text in entries:
        row = row_of(text)
        if row is None:
            sys.exit(f'{args.guide}: the remark "{text}" has no row in {args.anchors}')
        placed.setdefault(row['anchor'], pos)
    for row in rows:
        if not any(row_of(text) is row for _, text in entries):
            sys.exit(f'{args.anchors}: "{row["begins"]}" is the beginning of no remark in {args.guide}')

    # Inserted from the end, so that the positions before stay valid. QTextBrowser knows an anchor
    # by its name, a browser by either.
    for anchor, pos in sorted(placed.items(), key=lambda item: -item[1]):
        body = body[:pos] + f'<a id="{anchor}" name="{anchor}"></a>' + body[pos:]

    ids = set(re.findall(r'\bid="([^"]+)"', body))
    for target in re.findall(r'href="#([^"]*)"', body):
        if target not in ids:
            sys.exit(f'{args.guide}: a link to #{target}, which is no heading or remark')

    page = ('<!DOCTYPE html>\n<html lang="ru">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f'<title>{html.escape(title)}</title>\n<link rel="stylesheet" href="/style.css">\n</head>\n'
            '<body class="guide">\n<main>\n<p class="back"><a href="/">← К проверке работы</a></p>\n'
            f'{body}\n</main>\n</body>\n</html>\n')
    with open(args.web, 'w', encoding='utf-8') as f:
        f.write(page)
    # Qt's rich text knows anchors by the name of an <a> only, not by the id of a heading.
    window_body = re.sub(r'(<h[1-6] id="([^"]+)">)', r'\1<a name="\2"></a>', body)
    with open(args.window, 'w', encoding='utf-8') as f:
        f.write(f'<!DOCTYPE html>\n<html lang="ru">\n<head><meta charset="utf-8"></head>\n<body>\n{window_body}\n</body>\n</html>\n')
    with open(args.anchors_json, 'w', encoding='utf-8') as f:
        json.dump(rows, f, ensure_ascii=False, indent=0)
        f.write('\n')


if __name__ == '__main__':
    main()
