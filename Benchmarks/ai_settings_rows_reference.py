#!/usr/bin/env python3
"""Plain Python reference for bench_ai_settings.sh: the AI settings card's model
rows built from a catalog and an Ollama model list (managed rows, unknown local
models, catalog rows; de-duplicated by provider and model id; sorted by band and
name) and filtered by each typed query, timed per query in process.

Usage: ai_settings_rows_reference.py <catalog.json> <ollama-tags.json> <queries.txt>
Prints: rebuild_p95_ms=... rebuild_median_ms=... rows=... matches=...
"""
import json
import sys
import time

MANAGED = [
    ("quenvaris-auto", "Quenvaris Auto (Smart Cost Router)", True, 200000, True, True,
     "Automatically routes each prompt to the best price/quality model on your shared Quenvaris Credits.",
     ["quenvaris", "auto", "router", "smart", "credits", "recommended"], 0),
    ("quenvaris-agent-pro", "Quenvaris Agent Pro", False, 200000, True, True,
     "High-capability managed model for complex reasoning, coding, and multi-step agent tasks.",
     ["quenvaris", "agent", "pro", "coding", "vision", "tools"], 1),
    ("quenvaris-doc-fast", "Quenvaris Doc Fast", False, 128000, True, False,
     "Ultra-fast, low-cost managed model tuned for summaries, translations, email drafts, and documents.",
     ["quenvaris", "fast", "doc", "summary", "cheap"], 2),
]


def find_model(models, key):
    key = key.strip().lower()
    if not key:
        return None
    for m in models:
        if m["id"].lower() == key or m["apiModelId"].lower() == key or any(a.lower() == key for a in m["aliases"]):
            return m
    return None


def discovered(tags, models):
    out = []
    for entry in tags["models"]:
        name = entry["name"]
        match = find_model(models, "ollama/" + name) or find_model(models, name)
        out.append({"id": "ollama/" + name, "providerId": "ollama", "apiModelId": name, "size": entry.get("size"),
                    "match": match, "displayName": match["displayName"] if match else name + " (Ollama)"})
    return out


def build_rows(models, local):
    rows, seen = [], set()
    for ident, name, router, context, vision, reasoning, summary, tags, priority in MANAGED:
        record = find_model(models, ident)
        rows.append({"id": "quenvaris/" + ident, "apiModelId": ident, "displayName": name, "providerId": "quenvaris",
                     "vendor": "Quenvaris", "summary": summary, "tags": tags, "priority": priority,
                     "context": record["contextWindow"] if record else context})
        seen.add(ident.lower())
        seen.add(("quenvaris/" + ident).lower())
    by_catalog, by_id = {}, {}
    for m in local:
        if m["match"]:
            by_catalog[m["match"]["id"].lower()] = m
        by_id[m["providerId"].lower() + ":" + m["apiModelId"].lower()] = m
        by_id[m["apiModelId"].lower()] = m
    for i, m in enumerate(local):
        key = m["providerId"].lower() + ":" + m["apiModelId"].lower()
        if m["match"] or key in seen:
            continue
        seen.add(key)
        rows.append({"id": m["id"], "apiModelId": m["apiModelId"], "displayName": m["displayName"],
                     "providerId": m["providerId"], "vendor": "Ollama",
                     "summary": "Installed locally on this computer (%s). 100%% offline." % m["providerId"],
                     "tags": ["local", "installed", m["providerId"]], "priority": 10 + i})
    for r in models:
        managed = r["providerId"].lower() == "quenvaris"
        if managed and r["apiModelId"].lower() in seen:
            continue
        key = r["providerId"].lower() + ":" + r["apiModelId"].lower()
        if key in seen:
            continue
        seen.add(key)
        installed = by_catalog.get(r["id"].lower()) or by_id.get(key)
        specs = r.get("localSpecs") or {}
        if not installed and specs.get("ollamaTag"):
            installed = by_id.get(specs["ollamaTag"].lower())
        local_model = r["deployment"].lower() == "local"
        base = 20 if installed else (200 if local_model else 100)
        rows.append({"id": r["id"], "apiModelId": r["apiModelId"], "displayName": r["displayName"],
                     "providerId": r["providerId"], "vendor": r["vendor"], "summary": r["summary"]["en"] or r["summary"]["tr"],
                     "tags": [r["family"]] + r["tags"], "priority": base + r["sortOrder"]})
    rows.sort(key=lambda row: (row["priority"], row["displayName"].casefold()))
    return rows


def matches(row, query):
    q = query.strip().lower()
    if not q:
        return True
    for text in (row["displayName"], row["apiModelId"], row["vendor"], row["providerId"], row["summary"]):
        if q in text.lower():
            return True
    return any(q in tag.lower() for tag in row["tags"])


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * (len(values) - 1) + 0.5))]


def main():
    catalog = json.load(open(sys.argv[1], encoding="utf-8"))
    tags = json.load(open(sys.argv[2], encoding="utf-8"))
    queries = [q for q in open(sys.argv[3], encoding="utf-8").read().split("\n") if q]
    models = catalog["models"]
    local = discovered(tags, models)
    times, rows, total = [], 0, 0
    for query in queries:
        start = time.perf_counter()
        built = build_rows(models, local)
        shown = sum(1 for row in built if matches(row, query))
        times.append((time.perf_counter() - start) * 1000)
        rows, total = len(built), total + shown
    print("rebuild_p95_ms=%.3f rebuild_median_ms=%.3f rows=%d matches=%d"
          % (percentile(times, 0.95), percentile(times, 0.5), rows, total))


if __name__ == "__main__":
    main()
