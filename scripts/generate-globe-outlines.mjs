#!/usr/bin/env node
// Generates the packed globe outlines and the country centroid table that
// Sources/NimbTVCore/Search compiles in, from Natural Earth data as published in
// the npm package world-atlas. Run once when the outlines should change; the
// output is committed, so builds never download anything.
//
//   mkdir -p build/globe-gen && cd build/globe-gen
//   npm install --no-save world-atlas@2.0.2 topojson-client@3.1.0
//   node ../../scripts/generate-globe-outlines.mjs build/globe-gen
//
// (the argument is the folder whose node_modules holds the two packages; it
// defaults to build/globe-gen). Country codes come from the numeric ISO 3166-1
// ids of the data, mapped to two-letter codes through Debian's iso-codes
// (/usr/share/iso-codes/json/iso_3166-1.json).
//
// Packed polyline format of every .b64 file: Base64 (lines of 110 characters) of
// a raw DEFLATE stream of unsigned LEB128 varints. Polyline stream: count, then
// per polyline its point count and zigzag-coded (lon, lat) deltas in 0.02-degree
// units, each polyline starting from (0, 0). Country stream: count, then per
// country two ASCII code bytes, a ring count and the rings as polylines.
//
// Output (Sources/NimbTVCore/Search/Resources/):
//   globe-landmass.b64, globe-borders.b64, globe-countries.b64
//   globe-outline-counts.json  polyline / point counts the decoder must reproduce
//   globe-centroids.inc        C++ rows { "CC", lat, lon } for WorldGlobeGeometry

import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const WORLD_ATLAS_VERSION = '2.0.2';
const TOPOJSON_CLIENT_VERSION = '3.1.0';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const modulesRoot = path.resolve(process.argv[2] ?? path.join(repo, 'build/globe-gen'));
const require = createRequire(path.join(modulesRoot, 'package.json'));

function checkVersion(name, wanted) {
    const pkg = JSON.parse(readFileSync(require.resolve(`${name}/package.json`), 'utf8'));
    if (pkg.version !== wanted) {
        console.error(`${name} ${pkg.version} found, ${wanted} required`);
        process.exit(1);
    }
}
checkVersion('world-atlas', WORLD_ATLAS_VERSION);
checkVersion('topojson-client', TOPOJSON_CLIENT_VERSION);

const topojson = require('topojson-client');
const land50 = require('world-atlas/land-50m.json');
const countries110 = require('world-atlas/countries-110m.json');
const countries50 = require('world-atlas/countries-50m.json');

const iso = JSON.parse(readFileSync('/usr/share/iso-codes/json/iso_3166-1.json', 'utf8'))['3166-1'];
const alpha2ByNumeric = new Map(iso.map((c) => [String(Number(c.numeric)), c.alpha_2]));
// Features of the data without a numeric id.
const alpha2ByName = new Map([['Kosovo', 'XK']]);

function codeOf(feature) {
    if (feature.id !== undefined && feature.id !== null) {
        const code = alpha2ByNumeric.get(String(Number(feature.id)));
        if (code) return code;
    }
    return alpha2ByName.get(feature.properties?.name) ?? null;
}

// ---------------------------------------------------------------------------
// Packing

const UNIT = 50; // 1 / 0.02 degree

function quantize(line) {
    const out = [];
    for (const [lon, lat] of line) {
        const q = [Math.round(lon * UNIT), Math.round(lat * UNIT)];
        const last = out[out.length - 1];
        if (!last || last[0] !== q[0] || last[1] !== q[1]) out.push(q);
    }
    return out;
}

function closeRing(ring) {
    if (ring.length === 0) return ring;
    const a = ring[0], b = ring[ring.length - 1];
    if (a[0] !== b[0] || a[1] !== b[1]) ring.push([a[0], a[1]]);
    return ring;
}

class Writer {
    constructor() { this.bytes = []; }
    uvarint(v) {
        let n = BigInt(v);
        do {
            let b = Number(n & 0x7fn);
            n >>= 7n;
            if (n > 0n) b |= 0x80;
            this.bytes.push(b);
        } while (n > 0n);
    }
    svarint(v) { this.uvarint(v >= 0 ? 2 * v : -2 * v - 1); }
    polyline(points) {
        this.uvarint(points.length);
        let px = 0, py = 0;
        for (const [x, y] of points) {
            this.svarint(x - px);
            this.svarint(y - py);
            px = x; py = y;
        }
    }
    ascii(text) { for (const ch of text) this.bytes.push(ch.charCodeAt(0)); }
}

function pack(writer) {
    const deflated = deflateRawSync(Buffer.from(writer.bytes), { level: 9 });
    const b64 = deflated.toString('base64');
    const lines = [];
    for (let i = 0; i < b64.length; i += 110) lines.push(b64.slice(i, i + 110));
    return { text: lines.join('\n') + '\n', inflated: writer.bytes.length, compressed: deflated.length };
}

function ringsOf(geometry) {
    if (!geometry) return [];
    if (geometry.type === 'Polygon') return geometry.coordinates;
    if (geometry.type === 'MultiPolygon') return geometry.coordinates.flat();
    return [];
}

// ---------------------------------------------------------------------------
// Landmass rings (Natural Earth 1:50m land)

const landRings = ringsOf(topojson.merge(land50, land50.objects.land.geometries))
    .map((r) => closeRing(quantize(r)))
    .filter((r) => r.length >= 4); // a closed ring of at least three distinct points
const landWriter = new Writer();
landWriter.uvarint(landRings.length);
landRings.forEach((r) => landWriter.polyline(r));

// ---------------------------------------------------------------------------
// Border lines between countries (1:110m)

const borderMesh = topojson.mesh(countries110, countries110.objects.countries, (a, b) => a !== b);
const borderLines = borderMesh.coordinates.map(quantize).filter((l) => l.length >= 2);
const borderWriter = new Writer();
borderWriter.uvarint(borderLines.length);
borderLines.forEach((l) => borderWriter.polyline(l));

// ---------------------------------------------------------------------------
// Rings per country (1:110m), sorted by code

const byCode = new Map();
for (const g of countries110.objects.countries.geometries) {
    const code = codeOf(g);
    if (!code) continue; // disputed areas without a code of their own
    const rings = ringsOf(topojson.feature(countries110, g).geometry)
        .map((r) => closeRing(quantize(r)))
        .filter((r) => r.length >= 4);
    if (rings.length === 0) continue;
    byCode.set(code, (byCode.get(code) ?? []).concat(rings));
}
const countryCodes = [...byCode.keys()].sort();
const countryWriter = new Writer();
countryWriter.uvarint(countryCodes.length);
for (const code of countryCodes) {
    countryWriter.ascii(code);
    const rings = byCode.get(code);
    countryWriter.uvarint(rings.length);
    rings.forEach((r) => countryWriter.polyline(r));
}

// ---------------------------------------------------------------------------
// Centroids: a representative interior point per code (largest polygon of the
// 1:50m country, the sample point farthest from its edges), to three decimals.

function ringArea(ring) {
    let a = 0;
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
    return Math.abs(a / 2);
}
function inRing(p, ring) {
    let inside = false;
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
        const [xi, yi] = ring[i], [xj, yj] = ring[j];
        if ((yi > p[1]) !== (yj > p[1]) && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}
function segDist(p, a, b) {
    const dx = b[0] - a[0], dy = b[1] - a[1];
    const len = dx * dx + dy * dy;
    let t = len ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len : 0;
    t = Math.max(0, Math.min(1, t));
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}
function interiorPoint(polygon) {
    const outer = polygon[0];
    let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
    for (const [x, y] of outer) { minX = Math.min(minX, x); maxX = Math.max(maxX, x); minY = Math.min(minY, y); maxY = Math.max(maxY, y); }
    let best = null, bestD = -1;
    const steps = 48;
    for (let i = 0; i <= steps; i++) for (let j = 0; j <= steps; j++) {
        const p = [minX + ((maxX - minX) * (i + 0.5)) / (steps + 1), minY + ((maxY - minY) * (j + 0.5)) / (steps + 1)];
        if (!inRing(p, outer) || polygon.slice(1).some((h) => inRing(p, h))) continue;
        let d = Infinity;
        for (const ring of polygon) for (let k = 1; k < ring.length; k++) d = Math.min(d, segDist(p, ring[k - 1], ring[k]));
        if (d > bestD) { bestD = d; best = p; }
    }
    if (best) return best;
    // Tiny or odd shapes: the middle of the bounding box.
    return [(minX + maxX) / 2, (minY + maxY) / 2];
}

const centroid = new Map();
for (const g of countries50.objects.countries.geometries) {
    const code = codeOf(g);
    if (!code || centroid.has(code)) continue;
    const geom = topojson.feature(countries50, g).geometry;
    const polys = geom?.type === 'Polygon' ? [geom.coordinates] : geom?.type === 'MultiPolygon' ? geom.coordinates : [];
    if (polys.length === 0) continue;
    const largest = polys.reduce((a, b) => (ringArea(b[0]) > ringArea(a[0]) ? b : a));
    const [lon, lat] = interiorPoint(largest);
    centroid.set(code, [lat, lon]);
}

// Places the 1:50m data leaves out or merges into another country, and the
// points chosen by hand for the labels of a few countries.
const manual = {
    TR: [38.932, 35.569], GB: [53.978, -2.853], EN: [52.356, -1.174], US: [38.821, -96.332],
    XK: [42.603, 20.903], AQ: [-77.17, -177.565], FJ: [-17.822, 177.981], JP: [36.767, 137.469],
    BQ: [12.178, -68.238], BV: [-54.423, 3.413], CC: [-12.164, 96.871], CX: [-10.491, 105.617],
    GF: [3.934, -53.126], GP: [16.265, -61.551], MQ: [14.641, -61.024], RE: [-21.115, 55.536],
    YT: [-12.828, 45.166], TK: [-9.2, -171.848], SJ: [78.573, 16.74], UM: [19.282, 166.647],
    GI: [36.138, -5.345], TV: [-7.109, 177.649], BL: [17.9, -62.833], MF: [18.075, -63.06],
    SX: [18.04, -63.068], CW: [12.169, -68.99], AW: [12.521, -69.968], MC: [43.738, 7.425],
    VA: [41.902, 12.453], SM: [43.943, 12.458], LI: [47.166, 9.555], AD: [42.546, 1.601],
    MT: [35.917, 14.41], SG: [1.352, 103.82], BH: [26.067, 50.558], HK: [22.357, 114.137],
    MO: [22.199, 113.544], PS: [31.952, 35.233], NR: [-0.523, 166.932], PN: [-24.376, -128.324],
    NU: [-19.054, -169.867], NF: [-29.033, 167.955], IO: [-6.343, 71.876], HM: [-53.082, 73.504],
    GS: [-54.43, -36.588], TF: [-49.28, 69.349], WF: [-13.768, -177.156], CK: [-21.237, -159.778],
    MH: [7.131, 171.184], PW: [7.515, 134.583], KI: [1.87, -157.363], FM: [6.917, 158.185],
    MV: [3.203, 73.221], SC: [-4.68, 55.492], MU: [-20.348, 57.552], KM: [-11.645, 43.333],
    ST: [0.186, 6.613], CV: [15.12, -23.605], AG: [17.078, -61.8], DM: [15.415, -61.371],
    LC: [13.909, -60.979], VC: [13.253, -61.197], GD: [12.116, -61.679], BB: [13.194, -59.543],
    KN: [17.357, -62.783], TT: [10.452, -61.249], MS: [16.742, -62.187], AI: [18.22, -63.069],
    VG: [18.437, -64.623], VI: [18.335, -64.896], KY: [19.313, -81.255], TC: [21.694, -71.798],
    BM: [32.321, -64.757], PM: [46.885, -56.316], FK: [-51.796, -59.524], SH: [-15.965, -5.709],
    GG: [49.466, -2.585], JE: [49.214, -2.131], IM: [54.236, -4.548], FO: [62.008, -6.912],
    AS: [-14.271, -170.7], GU: [13.444, 144.794], MP: [15.18, 145.75], PR: [18.221, -66.59],
    TO: [-21.179, -175.198], WS: [-13.759, -172.105], PF: [-17.68, -149.406], NC: [-21.3, 165.5],
};
for (const [code, value] of Object.entries(manual)) centroid.set(code, value);
centroid.set('UK', centroid.get('GB'));

// Every two-letter code of ISO 3166-1 plus EN, UK and XK; the Åland Islands (AX)
// are labelled with Finland.
const wanted = new Set(iso.map((c) => c.alpha_2).filter((c) => c !== 'AX').concat(['EN', 'UK', 'XK']));
const missing = [...wanted].filter((c) => !centroid.has(c));
if (missing.length) {
    console.error('no centroid for', missing.join(' '));
    process.exit(1);
}
const centroidRows = [...wanted].sort().map((code) => {
    const [lat, lon] = centroid.get(code);
    return `    { "${code}", ${+lat.toFixed(3)}, ${+lon.toFixed(3)} },`;
});

// ---------------------------------------------------------------------------
// Output

const out = path.join(repo, 'Sources/NimbTVCore/Search/Resources');
mkdirSync(out, { recursive: true });
const land = pack(landWriter), borders = pack(borderWriter), countries = pack(countryWriter);
writeFileSync(path.join(out, 'globe-landmass.b64'), land.text);
writeFileSync(path.join(out, 'globe-borders.b64'), borders.text);
writeFileSync(path.join(out, 'globe-countries.b64'), countries.text);

const points = (lines) => lines.reduce((n, l) => n + l.length, 0);
const counts = {
    generator: `world-atlas ${WORLD_ATLAS_VERSION}, topojson-client ${TOPOJSON_CLIENT_VERSION}`,
    landmass: { polylines: landRings.length, points: points(landRings), inflatedBytes: land.inflated },
    borders: { polylines: borderLines.length, points: points(borderLines), inflatedBytes: borders.inflated },
    countries: {
        countries: countryCodes.length,
        rings: countryCodes.reduce((n, c) => n + byCode.get(c).length, 0),
        points: countryCodes.reduce((n, c) => n + points(byCode.get(c)), 0),
        inflatedBytes: countries.inflated,
        codes: countryCodes,
    },
    centroids: centroidRows.length,
};
writeFileSync(path.join(out, 'globe-outline-counts.json'), JSON.stringify(counts, null, 2) + '\n');
writeFileSync(path.join(out, 'globe-centroids.inc'),
    '// Generated by scripts/generate-globe-outlines.mjs: { code, latitude, longitude }.\n' +
    centroidRows.join('\n') + '\n');
console.log(JSON.stringify({ ...counts, countries: { ...counts.countries, codes: undefined } }, null, 2));
for (const [name, p] of Object.entries({ landmass: land, borders, countries }))
    console.log(`${name}: ${p.text.length} Base64 characters, ${p.compressed} compressed, ${p.inflated} inflated bytes`);
