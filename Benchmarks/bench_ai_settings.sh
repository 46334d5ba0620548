#!/usr/bin/env bash
# The AI settings card's model rows beside a plain Python reference, on the same
# inputs: a catalog of 1,000 models in the built-in catalog's format (some
# pairs repeated, local and cloud models, names in mixed case) and an Ollama
# list of 20 models (10 in the catalog, 10 not), filtered by 100 typed queries
# (words typed letter by letter, then erased).
#   rebuild: rows built and filtered per keystroke, ours and the reference's
#            (the work a view that rebuilds on every draw does);
#   filter:  the card's own keystroke: the rows are built when the catalog
#            changes, a keystroke moves rows in and out of the list model.
# Each side reports the 95th percentile and the median over the 100 queries,
# timed in process (decoding the inputs excluded). Runs are interleaved; the
# medians of the runs and their ratios are printed. Both sides must count the
# same rows and matches.
# Usage: Benchmarks/bench_ai_settings.sh [build folder] [runs, at least 5, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build}"
runs="${2:-5}"
[ "$runs" -ge 5 ] || runs=5
nimb_bench_build "$build" bench_ai_settings_rows >/dev/null
host="$build/Benchmarks/bench_ai_settings_rows"
[ -x "$host" ] || { echo "bench_ai_settings_rows not found under $build" >&2; exit 1; }
nimb_scratch_home
export QT_QPA_PLATFORM=offscreen
work="$NIMB_SCRATCH/work"
mkdir -p "$work"

python3 - "$root/Sources/NimbKit/Cloud/Resources/ai-models-default.json" "$work" <<'PY'
import copy, json, random, sys
base = json.load(open(sys.argv[1], encoding="utf-8"))
out = sys.argv[2]
rnd = random.Random(1000)
templates = {m["deployment"]: m for m in base["models"]}
makers = ["openai", "anthropic", "google", "mistral", "deepseek", "xai", "meta", "qwen", "cohere", "quenvaris"]
words = ["Nova", "astra", "Pulse", "vector", "Zenith", "orbit", "Lumen", "quasar", "Vista", "echo", "Sonnet",
         "flash", "Gemini", "mini", "Pro", "coder", "Vision", "reason", "Lite", "turbo"]
models = []
for i in range(1000):
    local = i % 4 == 0
    m = copy.deepcopy(templates["local" if local else "cloud"])
    provider = "ollama" if local else makers[i % len(makers)]
    name = "%s %s %d" % (rnd.choice(words), rnd.choice(words), i)
    api = name.lower().replace(" ", "-") if i % 40 or i == 0 else models[i - 39]["apiModelId"]
    m.update({"id": "%s/%s" % (provider, api), "providerId": provider, "apiModelId": api,
              "aliases": ["bm-%04d" % i], "displayName": name, "vendor": provider.capitalize(),
              "sortOrder": rnd.randint(0, 60), "family": rnd.choice(words).lower(),
              "tags": [rnd.choice(words).lower(), rnd.choice(words).lower()]})
    if i % 40 == 0 and i:
        m["providerId"] = models[i - 39]["providerId"]  # a repeated pair: dropped
    if local:
        m["localSpecs"] = dict(m.get("localSpecs") or {}, ollamaTag=api, minRamGb=float(rnd.choice([4, 8, 16, 32])))
    m["summary"] = {"tr": "Model %d özeti." % i, "en": "Model %d for %s work, a catalog entry of usual length." % (i, rnd.choice(words))}
    models.append(m)
base["models"] = models
json.dump(base, open(out + "/catalog.json", "w", encoding="utf-8"), ensure_ascii=False)
local_names = [m["apiModelId"] for m in models if m["deployment"] == "local"][:10]
local_names += ["bench-local-%02d:7b" % k for k in range(10)]
json.dump({"models": [{"name": n, "size": 2000000000 + k} for k, n in enumerate(local_names)]},
          open(out + "/tags.json", "w"))
queries = []
for word in ["gemini flash", "sonnet", "qwen coder", "nova pro 12", "local", "zzz"]:
    for k in range(1, len(word) + 1):
        queries.append(word[:k])
    for k in range(len(word) - 1, 0, -1):
        queries.append(word[:k])
queries = (queries * 3)[:100]
open(out + "/queries.txt", "w").write("\n".join(q if q.strip() else q + "." for q in queries) + "\n")
PY

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }
row() { printf '%-52s %10s %10s %8s\n' "$@"; }

ours_rebuild_p95=(); ours_rebuild_median=(); ours_filter_p95=(); ours_filter_median=(); ref_p95=(); ref_median=()
for run in $(seq "$runs"); do
    ours=$("$host" "$work/catalog.json" "$work/tags.json" "$work/queries.txt")
    ref=$(python3 "$root/Benchmarks/ai_settings_rows_reference.py" "$work/catalog.json" "$work/tags.json" "$work/queries.txt")
    if [ "$(field rows "$ours")/$(field matches "$ours")" != "$(field rows "$ref")/$(field matches "$ref")" ]; then
        echo "the two sides disagree: ours $ours; reference $ref" >&2
        exit 1
    fi
    ours_rebuild_p95+=("$(field rebuild_p95_ms "$ours")"); ours_rebuild_median+=("$(field rebuild_median_ms "$ours")")
    ours_filter_p95+=("$(field filter_p95_ms "$ours")"); ours_filter_median+=("$(field filter_median_ms "$ours")")
    ref_p95+=("$(field rebuild_p95_ms "$ref")"); ref_median+=("$(field rebuild_median_ms "$ref")")
done
m() { printf '%s\n' "$@" | median; }
echo "inputs: 1,000 catalog models, 20 local models, 100 queries; $(field rows "$ours") rows; $runs interleaved runs (medians)"
row "per keystroke (ms)" "ours" "python" "ratio"
row "rebuild + filter, p95" "$(m "${ours_rebuild_p95[@]}")" "$(m "${ref_p95[@]}")" \
    "$(ratio "$(m "${ours_rebuild_p95[@]}")" "$(m "${ref_p95[@]}")")"
row "rebuild + filter, median" "$(m "${ours_rebuild_median[@]}")" "$(m "${ref_median[@]}")" \
    "$(ratio "$(m "${ours_rebuild_median[@]}")" "$(m "${ref_median[@]}")")"
row "card keystroke (filter of built rows), p95" "$(m "${ours_filter_p95[@]}")" "-" "-"
row "card keystroke (filter of built rows), median" "$(m "${ours_filter_median[@]}")" "-" "-"
echo "one 60 Hz frame: 16.667 ms"
