// The page's UI font, cut down to the letters the game can draw with it: the font atlas holds
// Latin-1 (what a player may type on a plate), the minus sign and the turn pointer, and the
// letters of every language file (Devanagari aside: Hindi's own font is packed whole, since its
// shaped words name that file's glyphs). Hinting goes (the atlas rasteriser never reads it).
// The font keeps the path the desktop program reads it from, under OUT_DIR.
//   usage: node web/fonts.js LANG_DIR OUT_DIR FONT
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [langDir, outDir, latinFont] = process.argv.slice(2);
if (!langDir || !outDir || !latinFont) {
  console.error('usage: node web/fonts.js LANG_DIR OUT_DIR FONT');
  process.exit(2);
}

const isDevanagari = (c) => c >= 0x0900 && c <= 0x097f;
const latin = new Set();
const span = (from, to) => { for (let c = from; c <= to; c++) latin.add(c); };
span(0x20, 0xff);     // Latin-1
latin.add(0x2212);    // the minus of a split time
span(0x2000, 0x206f); // punctuation: dashes, quotes, the ellipsis
span(0x2190, 0x2199); // arrows
span(0x25a0, 0x25ff); // shapes: the turn pointer
function collect(value) {
  if (typeof value === 'string') {
    for (const ch of value) {
      const c = ch.codePointAt(0);
      if (!isDevanagari(c) && c >= 0x20) latin.add(c);
    }
  } else if (value && typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) { collect(k); collect(v); }
  }
}
const files = fs.readdirSync(langDir).filter((f) => f.endsWith('.json')).sort();
for (const f of files) {
  try {
    collect(JSON.parse(fs.readFileSync(path.join(langDir, f), 'utf8')));
  } catch (e) {
    console.error(`web fonts: ${path.join(langDir, f)} is not JSON (${e.message})`);
    process.exit(1);
  }
}

const hex = (c) => 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
function subset(font, unicodes) {
  const out = path.join(outDir, font);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  execFileSync('pyftsubset', [font, '--unicodes=' + unicodes.join(','), "--layout-features=*",
    '--no-hinting', '--notdef-outline', '--drop-tables+=FFTM', '--output-file=' + out], { stdio: ['ignore', 'ignore', 'inherit'] });
  return { font, from: fs.statSync(font).size, to: fs.statSync(out).size };
}
const d = subset(latinFont, [...latin].sort((a, b) => a - b).map(hex));
console.log(`web fonts: ${path.basename(d.font)} ${d.from} -> ${d.to} bytes`);
