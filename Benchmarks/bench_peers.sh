# The playlist and guide parsers a user would otherwise use, at pinned versions,
# for the benchmarks that stand ours beside them (bench_sources.sh, bench_import.sh).
# Source this file, then `nimb_bench_peers <folder>`: installs the npm packages
# into <folder> once (the one network access of those benchmarks) and writes
# <folder>/run.mjs, which parses one file with one peer in its process:
#   node <folder>/run.mjs iptv-playlist-parser|playlist|xmltv <file>
# and prints "count=<n> parse_ms=<ms>".
nimb_bench_peers() {
  local PEERS="$1"
  PACKAGES=(iptv-playlist-parser@0.15.2 @iptv/playlist@1.2.1 @iptv/xmltv@1.0.1)
  STAMP="$PEERS/.installed-$(echo "${PACKAGES[*]}" | md5sum | cut -c1-8)"
  if [ ! -f "$STAMP" ]; then
    echo "== installing ${PACKAGES[*]} into $PEERS"
    mkdir -p "$PEERS"
    PATH="/usr/bin:/bin" "$NPM" install --prefix "$PEERS" --no-audit --no-fund --silent "${PACKAGES[@]}" >"$PEERS/install.log" 2>&1 || {
      cat "$PEERS/install.log" >&2
      echo "error: npm install of the peers failed" >&2
      exit 1
    }
    touch "$STAMP"
  fi
  cat >"$PEERS/run.mjs" <<'JS'
// One parse of a file by a peer, in this process. parse_ms covers the parse of
// the text only: reading the file and decoding it as UTF-8 come before the clock.
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);
const [kind, file] = process.argv.slice(2);
let bytes = readFileSync(file);
if (file.endsWith('.gz')) bytes = gunzipSync(bytes);
const text = bytes.toString('utf8');
const t0 = process.hrtime.bigint();
let count = 0;
if (kind === 'iptv-playlist-parser') {
  count = require('iptv-playlist-parser').parse(text).items.length;
} else if (kind === 'playlist') {
  const { parseM3U } = await import('@iptv/playlist');
  count = parseM3U(text).channels.length;
} else {
  const { parseXmltv } = await import('@iptv/xmltv');
  count = parseXmltv(text).programmes.length;
}
const t1 = process.hrtime.bigint();
console.log(`count=${count} parse_ms=${(Number(t1 - t0) / 1e6).toFixed(1)}`);
JS
}
