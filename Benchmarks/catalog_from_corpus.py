#!/usr/bin/env python3
"""Writes the world catalog of ../shared/bench/gen_corpora.py as a NimbTV cache file.

Usage: catalog_from_corpus.py OUT_FILE [CHANNELS]      (CHANNELS defaults to 40000)

gen_corpora.gen_catalog writes channel records the way public directories do
("country", "logo", per-stream "headers" and "status"); this maps each onto the
cache file's channel record: country -> countryCode, logo -> logoURLString,
headers -> userAgent / referrer, status online -> "healthy", error -> "dead"
(timeout: no health), and adds the countries, categories and totals of a
catalog. The same generator seed gives the same bytes on every machine.
"""
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "shared", "bench"))
OUT = sys.argv[1]
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 40000

saved_argv = sys.argv
sys.argv = [saved_argv[0]]  # gen_corpora reads its own arguments on import
import gen_corpora  # noqa: E402
sys.argv = saved_argv

HEALTH = {"online": "healthy", "error": "dead"}

with tempfile.TemporaryDirectory() as scratch:
    raw_path = os.path.join(scratch, "catalog.json")
    gen_corpora.gen_catalog(raw_path, COUNT, 40)
    with open(raw_path, encoding="utf-8") as f:
        raw = json.load(f)

channels = []
countries = {}
categories = {}
streams_total = 0
healthy = 0
for r in raw:
    streams = []
    for s in r["streams"]:
        st = {"url": s["url"]}
        if s.get("quality"):
            st["quality"] = s["quality"]
        if "User-Agent" in s["headers"]:
            st["userAgent"] = s["headers"]["User-Agent"]
        if "Referer" in s["headers"]:
            st["referrer"] = s["headers"]["Referer"]
        st["isGeoBlocked"] = False
        st["isNot247"] = False
        st["sourceSlug"] = "iptv-org-api"
        if s["status"] in HEALTH:
            st["healthStatus"] = HEALTH[s["status"]]
        streams.append(st)
    c = {"id": r["id"], "name": r["name"], "altNames": r["altNames"], "countryCode": r["country"],
         "categories": r["categories"]}
    if r.get("network"):
        c["network"] = r["network"]
    if r.get("logo"):
        c["logoURLString"] = r["logo"]
    c["streams"] = streams
    c["isFeatured"] = False
    channels.append(c)
    streams_total += len(streams)
    healthy += any(s.get("healthStatus") == "healthy" for s in streams)
    country = countries.setdefault(r["country"], {"code": r["country"], "name": r["country"], "flag": "",
                                                  "languages": [], "channelCount": 0})
    country["channelCount"] += 1
    for lang in r["languages"]:
        if lang not in country["languages"]:
            country["languages"].append(lang)
    for cat in r["categories"]:
        categories.setdefault(cat, {"id": cat, "name": cat.capitalize(), "channelCount": 0})["channelCount"] += 1

doc = {"schemaVersion": 2, "catalogVersion": "gen_corpora", "fetchedAt": "2025-01-06T00:00:00Z",
       "countries": sorted(countries.values(), key=lambda c: -c["channelCount"]),
       "categories": sorted(categories.values(), key=lambda c: -c["channelCount"]),
       "channels": channels, "totalStreamCount": streams_total, "healthyChannelCount": healthy,
       "sourcesSummary": [{"slug": "iptv-org-api", "name": "gen_corpora", "kind": "directory",
                           "channelCount": len(channels), "streamCount": streams_total}]}
with open(OUT, "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
print(f"{os.path.getsize(OUT):,} bytes, {len(channels):,} channels, {streams_total:,} streams -> {OUT}")
