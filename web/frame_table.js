// The page's frame figures beside the desktop build's for the same drive (make web-test): the
// phone test's figures.json and the frame report of web/phone_frames.scn played in a window.
//   usage: node web/frame_table.js PHONE_FIGURES.json NATIVE_FRAME_REPORT.json
'use strict';
const fs = require('fs');

const [phoneFile, nativeFile] = process.argv.slice(2);
if (!phoneFile || !nativeFile) {
  console.error('usage: node web/frame_table.js PHONE_FIGURES.json NATIVE_FRAME_REPORT.json');
  process.exit(2);
}
function read(file, what) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    console.error(`frame table: ${what} (${file}) cannot be read: ${e.message}`);
    process.exit(1);
  }
}
const page = read(phoneFile, 'the phone test\'s figures').gameplay_frame_work;
const report = read(nativeFile, 'the desktop build\'s frame report');
const native = report.scenes && report.scenes.gameplay;
if (!page || !native) {
  console.error(`frame table: no gameplay figures in ${page ? nativeFile : phoneFile}`);
  process.exit(1);
}
const number = (v, digits) => (typeof v === 'number' && isFinite(v)
  ? v.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits }) : 'n/a');
const ms = (v) => (typeof v === 'number' ? number(v, 1) + ' ms' : 'n/a');
const rows = [
  ['draw calls', number(page.draw_calls, 1), number(native.draw_calls, 1)],
  ['triangles', number(page.triangles, 0), number(native.triangles, 0)],
  ['heap allocations per frame', number(page.heap_allocations_per_frame, 2), number(native.heap_allocations_per_frame, 2)],
  ['frame work, median', ms(page.median_ms), ms(native.median_ms)],
  ['frame work, p95', ms(page.p95_ms), ms(native.p95_ms)],
  ['game frames per drawn frame', number(page.game_frames_per_frame, 2), '1.00'],
  ['frames sampled', number(page.frames, 0), number(native.frames, 0)],
  ['graphics quality', String(page.quality), String(native.quality)],
];
const head = ['gameplay, the first checkpoint level', 'page (Chromium, phone)', 'desktop (Xvfb window)'];
const width = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => r.map((c, i) => (i ? c.padStart(width[i]) : c.padEnd(width[i]))).join('   ');
console.log(line(head));
console.log(width.map((w) => '-'.repeat(w)).join('   '));
for (const r of rows) console.log(line(r));
console.log('(frame work: the page\'s whole frame, its game frames and their drawing; the desktop\'s logic, ' +
  'physics and drawing per frame; every figure is its own build\'s renderer on software GL)');
