#!/usr/bin/env python3
"""Checks that the guide benchmark's two sides list the same now and next.

    guide_now_next_check.py GUIDE.xml PICKED.xml HOST_OUTPUT NOW

GUIDE.xml is the XMLTV file both sides read, PICKED.xml what tv_grep kept of
it, HOST_OUTPUT guide_bench_host's output (its "first page:" rows, "name |
now | next") and NOW the clock, ISO 8601. For each first-page row, tv_grep's
programmes of a guide channel with that display name give the one on at NOW
and the one after it; the titles must be the row's. Prints the rows that
differ and the count; exits 1 when any differs or there is no row.
"""
import sys
import xml.etree.ElementTree as ET
from datetime import datetime


def when(text):
    """An XMLTV time ("20250108200000 +0000") as an aware datetime."""
    stamp, _, offset = text.partition(" ")
    return datetime.strptime(stamp[:14] + (offset or "+0000"), "%Y%m%d%H%M%S%z")


def main(guide, picked, host_output, now_text):
    now = datetime.fromisoformat(now_text.replace("Z", "+00:00"))
    ids = {}
    for _, el in ET.iterparse(guide, events=("end",)):
        if el.tag == "channel":
            ids.setdefault(el.findtext("display-name"), []).append(el.get("id"))
            el.clear()
        elif el.tag == "programme":
            break
    shows = {}
    for _, el in ET.iterparse(picked, events=("end",)):
        if el.tag == "programme":
            shows.setdefault(el.get("channel"), []).append(
                (when(el.get("start")), when(el.get("stop")), el.findtext("title") or ""))
            el.clear()

    def now_and_next(channel):
        rows = sorted(shows.get(channel, []))
        on = [r for r in rows if r[0] <= now < r[1]]
        if not on:
            return None
        after = [r for r in rows if r[0] >= on[0][1]]
        return (on[0][2], after[0][2] if after else "")

    with open(host_output, encoding="utf-8") as f:
        text = f.read()
    listing = text.split("\nfirst page:", 1)
    rows = [line for line in listing[1].splitlines()[1:] if line.count(" | ") >= 2] if len(listing) == 2 else []
    agree = 0
    for row in rows:
        name, now_title, next_title = (part.strip() for part in row.rsplit(" | ", 2))
        theirs = [now_and_next(c) for c in ids.get(name, [])]
        if (now_title, next_title) in theirs:
            agree += 1
        else:
            print(f"differs: {name}: nimbtv {now_title!r} / {next_title!r}, tv_grep {theirs}")
    print(f"now and next agree for {agree} of {len(rows)} channels of nimbtv's first page")
    return 0 if rows and agree == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
