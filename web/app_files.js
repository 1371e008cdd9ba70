// After the page is linked: its icons (drawn here in the game's own colours: the sky, the
// asphalt with its lane line, and a car's side profile in the splash's yellow), the web app
// manifest, and the service worker with the content hash of every file it keeps.
//   usage: node web/app_files.js PAGE_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node web/app_files.js PAGE_DIR');
  process.exit(2);
}
const THEME = '#10151c';

// ---- a PNG from an RGBA drawing ----
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, body) {
  const len = Buffer.alloc(4), crc = Buffer.alloc(4), t = Buffer.from(type, 'ascii');
  len.writeUInt32BE(body.length);
  crc.writeUInt32BE(crc32(Buffer.concat([t, body])));
  return Buffer.concat([len, t, body, crc]);
}
function png(size, pixel) {
  const raw = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      const [r, g, b] = pixel((x + 0.5) / size, (y + 0.5) / size);
      const i = y * (size * 4 + 1) + 1 + x * 4;
      raw[i] = r; raw[i + 1] = g; raw[i + 2] = b; raw[i + 3] = 255;
    }
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(size, 0);
  head.writeUInt32BE(size, 4);
  head[8] = 8; head[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
const mix = (a, b, t) => a.map((v, i) => Math.round(v + (b[i] - v) * t));
const [zenith, horizon, asphalt, lane, body, glass, tyre, rim] =
  ['#5aa7e6', '#cfe6f5', '#3b3e45', '#f1f1ea', '#f2b01e', '#1d2a3a', '#1b1b1d', '#cfd3d6'].map(hex);
// A hatchback's side profile, x forward, y up, in a unit box (the game builds its cars the same way).
const profile = [[0.02, 0.22], [0.02, 0.42], [0.12, 0.50], [0.30, 0.54], [0.42, 0.80], [0.78, 0.82],
  [0.94, 0.56], [0.98, 0.50], [0.98, 0.22]];
const windows = [[0.45, 0.56], [0.49, 0.76], [0.76, 0.77], [0.88, 0.56]];
function inside(poly, x, y) {
  let c = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i], [xj, yj] = poly[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) c = !c;
  }
  return c;
}
// `pad`: the share of each edge kept clear (a maskable icon keeps its drawing in the middle 80%).
function icon(pad) {
  return (u, v) => {
    const x = (u - pad) / (1 - 2 * pad), y = (v - pad) / (1 - 2 * pad);
    if (y > 0.68) {  // the road, with a dashed lane line
      if (y > 0.8 && y < 0.84 && Math.floor(x * 6) % 2 === 0) return lane;
      return asphalt;
    }
    const cx = (x - 0.1) / 0.8, cy = (0.72 - y) / 0.5;  // the car, standing on the road
    for (const wx of [0.22, 0.78]) {
      const d = Math.hypot(cx - wx, (cy - 0.16) * 0.5);
      if (d < 0.055) return rim;
      if (d < 0.1) return tyre;
    }
    if (inside(windows, cx, cy)) return glass;
    if (inside(profile, cx, cy)) return body;
    return mix(zenith, horizon, Math.min(1, Math.max(0, y / 0.68)));
  };
}
const icons = [
  { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any', size: 192, pad: 0.06 },
  { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any', size: 512, pad: 0.06 },
  { src: 'icon-maskable-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable', size: 512, pad: 0.14 },
];
for (const i of icons) fs.writeFileSync(path.join(dir, i.src), png(i.size, icon(i.pad)));

fs.writeFileSync(path.join(dir, 'manifest.json'), JSON.stringify({
  name: 'citydrive', short_name: 'citydrive', description: 'Drive, park and stunt in a toy-like city.',
  start_url: './', scope: './', display: 'fullscreen', orientation: 'landscape',
  background_color: THEME, theme_color: THEME,
  icons: icons.map(({ src, sizes, type, purpose }) => ({ src, sizes, type, purpose })),
}, null, 2) + '\n');

// ---- the page's own texts, from the game's language files ----
// Every text the page shows (the elements of index.html marked data-text, and the texts
// web/page.js passes to pageTexts.say) with its entry in each language; a text missing from a
// language file stops the build, as a game text without one fails the game's tests.
function pageTexts() {
  const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
  const script = fs.readFileSync(path.join(__dirname, 'page.js'), 'utf8');
  const keys = new Set();
  for (const m of html.matchAll(/\bdata-text>([^<]+)</g)) keys.add(m[1]);
  for (const m of script.matchAll(/pageTexts\.say\('((?:[^'\\]|\\.)*)'/g)) keys.add(m[1].replace(/\\(.)/g, '$1'));
  const langDir = path.join(__dirname, '..', 'lang');
  const table = {}, missing = [];
  for (const f of fs.readdirSync(langDir).filter((n) => n.endsWith('.json')).sort()) {
    const lang = JSON.parse(fs.readFileSync(path.join(langDir, f), 'utf8'));
    const texts = {};
    for (const k of keys) {
      const v = lang.texts && lang.texts[k];
      if (typeof v === 'string') texts[k] = v;
      else missing.push(`"${k}" in lang/${f}`);
    }
    table[lang.language] = { decimal: (lang.numbers && lang.numbers.decimal) || '.', texts };
  }
  if (missing.length) {
    console.error('web app files: the page\'s texts need an entry in every language file: ' + missing.join(', '));
    process.exit(1);
  }
  // In a script element: "<" written as an escape, so no text can end it early.
  const json = JSON.stringify(table).replace(/</g, '\\u003c');
  const filled = html.replace(/(<script id="page-texts" type="application\/json">)[\s\S]*?(<\/script>)/,
    (all, open, close) => open + json + close);
  if (filled === html && !html.includes(json)) {
    console.error('web app files: index.html has no page-texts element');
    process.exit(1);
  }
  fs.writeFileSync(path.join(dir, 'index.html'), filled);
  return keys.size;
}
const pageTextCount = pageTexts();

// ---- the service worker: every file with its content hash and size ----
const kept = ['index.html', 'index.js', 'index.wasm', 'index.data', 'manifest.json', ...icons.map((i) => i.src)];
const files = {};
for (const f of kept) {
  const body = fs.readFileSync(path.join(dir, f));
  files[f] = { hash: crypto.createHash('sha256').update(body).digest('hex').slice(0, 16), size: body.length };
}
const version = crypto.createHash('sha256').update(JSON.stringify(files)).digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(__dirname, 'sw.js'), 'utf8')
  .replace('/*FILES*/{}', JSON.stringify(files)).replace('/*VERSION*/\'\'', JSON.stringify(version));
fs.writeFileSync(path.join(dir, 'sw.js'), worker);
fs.writeFileSync(path.join(dir, 'files.json'), JSON.stringify({ version, files }, null, 1) + '\n');

// Brotli copies of the large files, made once here rather than by the server at each request
// (web hosts serve FILE.br where the browser accepts it).
for (const f of ['index.js', 'index.wasm', 'index.data']) {
  const body = fs.readFileSync(path.join(dir, f));
  fs.writeFileSync(path.join(dir, f + '.br'), zlib.brotliCompressSync(body, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } }));
}
console.log(`web app files: version ${version}, ${kept.length} files kept offline, ${pageTextCount} page texts`);
