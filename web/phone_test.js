// Plays the browser build in Debian's Chromium as a phone held sideways (touch, landscape):
// consent, the menu, a purchase kept across reloads and across a killed tab, the plate text typed
// on the phone's keyboard, a checkpoint level walked to and driven by touch, the page hidden and
// the phone held upright mid-drive, tilt steering with a late sensor and with none, thumb-sized
// controls on every screen met, the buzz on crashes and wins and its setting, the win panel's
// REPLAY and SHARE and the picture SHARE offers, the page's own texts in German, storage that
// refuses to keep anything, a second tab, offline starts and updates, and no errors on the
// console. Prints the figures the README quotes (PHONE_STEPS=name,... runs only those steps).
//   usage: node web/phone_test.js PAGE_DIR OUT_DIR      (make web-test)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { chromium, devices } = require('playwright-core');
const { start } = require('./serve.js');

const [pageDir, outDir] = process.argv.slice(2);
if (!pageDir || !outDir) {
  console.error('usage: node web/phone_test.js PAGE_DIR OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

const PHONE = devices['Pixel 7 landscape'];
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const results = [];
const figures = {};
const problems = [];  // console errors and page errors, from every page

function check(name, ok, detail) {
  results.push({ name, ok: !!ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ' (' + detail + ')' : ''}`);
  return !!ok;
}

// ---- a PNG's pixels (Chromium writes 8-bit RGB or RGBA, not interlaced) ----
function decodePng(png) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos), type = png.toString('ascii', pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('unexpected PNG format');
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride), prev = y ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0, b = prev ? prev[i] : 0, c = prev && i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 255;
    }
  }
  const at = (x, y) => {
    const i = Math.floor(y) * stride + Math.floor(x) * channels;
    return [rows[i], rows[i + 1], rows[i + 2]];
  };
  // Distinct colours in a rectangle (every other pixel), the whole image by default.
  const colours = (r = { x: 0, y: 0, w: width, h: height }) => {
    const seen = new Set();
    for (let y = Math.max(0, Math.floor(r.y)); y < Math.min(height, r.y + r.h); y++)
      for (let x = Math.max(0, Math.floor(r.x)); x < Math.min(width, r.x + r.w); x += 2) {
        const [red, g, b] = at(x, y);
        seen.add((red << 16) | (g << 8) | b);
      }
    return seen.size;
  };
  return { width, height, at, colours };
}
function distinctColours(png) { return decodePng(png).colours(); }

// What reaches the speakers: every node the page connects to the output is also fed to a tap
// that keeps the loudest sample since the test last asked (it outputs silence itself).
function listenToTheSpeakers() {
  const connect = AudioNode.prototype.connect;
  window.__sound = { peak: 0, blocks: 0 };
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode && !this.__tapped && !this.__isTap) {
      const tap = this.context.createScriptProcessor(1024, 2, 1);
      tap.__isTap = true;
      tap.onaudioprocess = (e) => {
        const d = e.inputBuffer.getChannelData(0);
        let p = window.__sound.peak;
        for (let i = 0; i < d.length; i++) p = Math.max(p, Math.abs(d[i]));
        window.__sound.peak = p;
        window.__sound.blocks++;
      };
      connect.call(this, tap);
      connect.call(tap, this.context.destination);
      this.__tapped = true;
    }
    return result;
  };
}

// ---- one phone: a browser context with the page open, touch through the DevTools protocol ----
class Phone {
  constructor(browser, url, name) {
    this.browser = browser;
    this.url = url;
    this.name = name;
    this.lines = [];
  }

  // `beforeLoad(phone)` runs once the page exists and before it loads (DevTools settings).
  async open(initScript, beforeLoad, contextOptions) {
    this.context = await this.browser.newContext({ ...PHONE, ...contextOptions });
    await this.context.addInitScript(listenToTheSpeakers);
    if (initScript) await this.context.addInitScript(initScript);
    await this.newPage();
    if (beforeLoad) await beforeLoad(this);
    await this.load(() => this.page.goto(this.url));
  }

  async newPage() {
    this.page = await this.context.newPage();
    this.page.on('console', (m) => {
      const line = `[${this.name}] ${m.type()}: ${m.text()}`;
      this.lines.push(line);
      if (m.type() === 'error') problems.push(line);
    });
    this.page.on('pageerror', (e) => problems.push(`[${this.name}] page error: ${e.message}`));
    this.cdp = await this.context.newCDPSession(this.page);
  }

  // The tab dies as a killed browser or a phone out of memory ends it: no pagehide, no unload.
  // The game opens again in a new tab on the same storage.
  async killAndReopen() {
    const dead = this.page;
    const crashed = dead.waitForEvent('crash', { timeout: 10000 }).catch(() => {});
    this.cdp.send('Page.crash').catch(() => {});  // answers nothing: the renderer is gone
    await crashed;
    dead.close().catch(() => {});
    await this.newPage();
    await this.load(() => this.page.goto(this.url));
  }

  // The page goes out of sight (the home button, another app) or comes back. Chromium runs
  // its frames on regardless, which is the harder case: the game must stand still by itself.
  setHidden(hidden) {
    return this.page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  }
  audioState() {
    return this.page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  }
  // The loudest sample that reached the speakers over `ms`.
  async loudness(ms) {
    await this.page.evaluate(() => { window.__sound.peak = 0; });
    await this.page.waitForTimeout(ms);
    return this.page.evaluate(() => window.__sound.peak);
  }
  layout() { return this.call('citydrive_layout'); }

  // Loads (or reloads) and waits until the game runs; answers the ms to the first menu frame.
  async load(go) {
    const started = this.page.waitForEvent('console', {
      predicate: (m) => /running in the browser|no WebGL|stopped/.test(m.text()), timeout: 90000 });
    await go();
    const line = (await started).text();
    if (!/running in the browser/.test(line)) throw new Error(`the game did not start: ${line}`);
  }

  async reload() { await this.load(() => this.page.reload()); }

  call(fn, arg) {
    return this.page.evaluate(([f, a]) => JSON.parse(Module.ccall(f, 'string', a === undefined ? [] : ['string'],
      a === undefined ? [] : [a])), [fn, arg]);
  }
  scene() { return this.call('citydrive_scene'); }
  widget(p) { return this.call('citydrive_widget', p); }
  saved(key) { return this.call('citydrive_saved', key); }
  overlay() { return this.call('citydrive_overlay'); }
  car() { return this.call('citydrive_car'); }

  async until(what, probe, ms = 30000) {
    const end = Date.now() + ms;
    let last;
    while (Date.now() < end) {
      last = await probe();
      if (last) return last;
      await this.page.waitForTimeout(100);
    }
    throw new Error(`[${this.name}] waited ${ms / 1000} s for ${what}`);
  }

  touch(type, points) {
    return this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })) });
  }
  async tap(x, y) {
    await this.touch('touchStart', [{ x, y, id: 1 }]);
    await this.page.waitForTimeout(60);
    await this.touch('touchEnd', []);
    await this.page.waitForTimeout(120);  // a few frames for the press to take effect
  }
  static centre(r) { return { x: r.x + r.w / 2, y: r.y + r.h / 2 }; }
  // Taps a widget once it is on screen; a full-screen advertisement in the way is closed first,
  // as a player would.
  async tapWidget(p) {
    const r = await this.until(`${p} on screen`, async () => {
      if ((await this.overlay()).fullscreen) await this.closeAd(0);
      const w = await this.widget(p);
      return w && w.interactable ? w : null;
    }, 15000);
    const c = Phone.centre(r);
    await this.tap(c.x, c.y);
  }

  // Taps `p` until `next` is on screen: an advertisement that came up over the tap is closed
  // and the tap made again.
  async go(p, next) {
    for (let attempt = 0; attempt < 5; attempt++) {
      await this.tapWidget(p);
      const end = Date.now() + 2500;
      while (Date.now() < end) {
        if (await this.widget(next)) return;
        if ((await this.overlay()).fullscreen) break;
        await this.page.waitForTimeout(100);
      }
    }
    throw new Error(`[${this.name}] tapping ${p} does not bring ${next}`);
  }

  // Closes a full-screen advertisement once its close control comes, if one is up or coming.
  async closeAd(wait = 3000) {
    const end = Date.now() + wait;
    let o = await this.overlay();
    while (!o.fullscreen && Date.now() < end) {
      await this.page.waitForTimeout(100);
      o = await this.overlay();
    }
    if (!o.fullscreen) return false;
    o = await this.until('the close control', async () => {
      const now = await this.overlay();
      return now.closable ? now : null;
    }, 20000);
    const c = Phone.centre(o.close);
    await this.tap(c.x, c.y);
    await this.until('the advertisement to go', async () => !(await this.overlay()).fullscreen, 5000);
    return true;
  }

  // After a start: the consent form answered (it is asked at every start), then the main menu
  // with any advertisement that came with it closed.
  async toMenu() {
    const end = Date.now() + 30000;
    while (Date.now() < end && (await this.scene()) !== 'mainmenu') {
      const o = await this.overlay();
      if (o.consent) {
        const yes = Phone.centre(o.consentYes);
        await this.tap(yes.x, yes.y);
      }
      await this.page.waitForTimeout(200);
    }
    const o = await this.overlay();
    if (o.consent) {
      const yes = Phone.centre(o.consentYes);
      await this.tap(yes.x, yes.y);
    }
    await this.closeAd(2500);
  }

  // FREE COINS: a rewarded video watched to its end pays 500 coins.
  async freeCoins() {
    const before = (await this.saved('coine')) || 0;
    await this.until('a rewarded video to be ready', async () => {
      const w = await this.widget('/Canvas/MainMenuPanel/FreeCoins');
      return w && w.interactable;
    }, 15000);
    for (let attempt = 0; attempt < 10 && !(await this.overlay()).fullscreen; attempt++) {
      await this.tapWidget('/Canvas/MainMenuPanel/FreeCoins');
      await this.page.waitForTimeout(400);
    }
    await this.closeAd(2000);
    return this.until('the coins', async () => ((await this.saved('coine')) || 0) >= before + 500 ? true : null, 5000);
  }

  // A screenshot in page points, so widget rectangles address its pixels.
  async shot(name) {
    const file = path.join(outDir, `${name}.png`);
    const png = await this.page.screenshot({ path: file, scale: 'css' });
    const image = decodePng(png);
    return { file, colours: image.colours(), image };
  }

  async close() {
    fs.writeFileSync(path.join(outDir, `${this.name}-console.txt`), this.lines.join('\n') + '\n');
    await this.context.close();
  }
}

function overlaps(a, b) {
  return a && b && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Banners never cover the coin counter, the pause button or a control that is on screen.
async function bannersClear(phone, paths) {
  const o = await phone.overlay();
  for (const p of paths) {
    const w = await phone.widget(p);
    for (const b of o.banners) if (overlaps(w, b)) return `a banner covers ${p}`;
  }
  return '';
}

// Every control a thumb uses on the screen now is at least 9 mm (55 points) each way and every
// text at least 12 points (16 CSS pixels), in 19.5:9 and in 16:9 landscape, from the game's own
// layout. Keeps the smallest of each per screen for the README.
const THUMB_POINTS = 55, TEXT_PIXELS = 16;
const SHAPES = [PHONE.viewport, { width: Math.round(PHONE.viewport.height * 16 / 9), height: PHONE.viewport.height }];
async function thumbsFit(phone, screen) {
  const small = [];
  let least = Infinity, leastText = Infinity, controls = 0;
  for (const shape of SHAPES) {
    await phone.page.setViewportSize(shape);
    await phone.page.waitForTimeout(300);
    const l = await phone.layout();
    for (const it of l.items) {
      if (it.control) {
        controls++;
        least = Math.min(least, it.w, it.h);
        if (it.w < THUMB_POINTS || it.h < THUMB_POINTS) small.push(`${it.path} ${it.w.toFixed(0)}x${it.h.toFixed(0)} at ${shape.width}x${shape.height}`);
      }
      if (it.px) {
        leastText = Math.min(leastText, it.px);
        if (it.px < TEXT_PIXELS) small.push(`${it.path} text ${it.px.toFixed(1)} px at ${shape.width}x${shape.height}`);
      }
    }
  }
  await phone.page.setViewportSize(PHONE.viewport);
  await phone.page.waitForTimeout(200);
  (figures.layout_minimum = figures.layout_minimum || {})[screen] =
    { control_points: +least.toFixed(1), text_pixels: +leastText.toFixed(1) };
  check(`${screen}: every thumb control at least ${THUMB_POINTS} points, text at least 12 pt, 19.5:9 and 16:9`,
    controls > 0 && small.length === 0, small.slice(0, 4).join('; ') || `smallest ${least.toFixed(0)} points, text ${leastText.toFixed(1)} px`);
}

// Walks from the level's start to the car with the stick and gets in; answers the car.
async function walkIn(phone) {
  const page = phone.page;
  const stick = await phone.until('the walking stick', () => phone.widget('/Canvas/OnFootControls/WalkStick'), 10000);
  const s = Phone.centre(stick);
  // The walker starts facing the car: the thumb pushes ahead first, then tries each other way.
  let enter = null;
  for (const [dx, dy] of [[0, -1], [1, 0], [-1, 0], [0, 1]]) {
    await phone.touch('touchStart', [{ x: s.x, y: s.y, id: 3 }]);
    for (let i = 1; i <= 5; i++) {
      await phone.touch('touchMove', [{ x: s.x + 9 * i * dx, y: s.y + 9 * i * dy, id: 3 }]);
      await page.waitForTimeout(30);
    }
    enter = await phone.until('the GET IN button', async () => {
      const w = await phone.widget('/Canvas/EnterButton');
      return w && w.interactable ? w : null;
    }, 5000).catch(() => null);
    await phone.touch('touchEnd', []);
    if (enter) break;
  }
  if (enter) {
    const c = Phone.centre(enter);
    await phone.tap(c.x, c.y);
  }
  const car = await phone.until('the car', () => phone.car(), 5000).catch(() => null);
  // getting in may bring an advertisement break: its notice, then a full-screen advertisement
  await page.waitForTimeout(300);
  await phone.until('the break to end', async () => {
    if ((await phone.overlay()).fullscreen) await phone.closeAd(0);
    return !(await phone.widget('/Canvas/AdPanel')) && !(await phone.overlay()).fullscreen;
  }, 20000);
  return { enter, car };
}

// From the main menu to the first checkpoint level, as a player taps there.
async function toLevel(phone) {
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Next');
  await phone.go('/Canvas/CarSelection/Next', '/Canvas/ModeSelection/Checkpoint');
  await phone.go('/Canvas/ModeSelection/Checkpoint', '/Canvas/CheckpointLevels/Viewport/Content/Level0');
  await phone.tapWidget('/Canvas/CheckpointLevels/Viewport/Content/Level0');
  await phone.until('the level', async () => {
    if ((await phone.overlay()).fullscreen) await phone.closeAd(0);
    return (await phone.scene()) === 'gameplay';
  }, 30000);
  await phone.closeAd(3000);
}

// Holds GAS (and, with `steer`, the wheel or the right button turned once past 25 km/h) until
// `done(car)` answers or `ms` pass; lets go and answers the last car seen.
async function drive(phone, { steer = false, done, ms }) {
  const gas = await phone.until('the GAS pedal', async () => (await phone.widget('/Canvas/DrivingControls/Wheel/Gas')) ||
    (await phone.widget('/Canvas/DrivingControls/Touch/Gas')), 5000);
  const g = Phone.centre(gas);
  const wheel = await phone.widget('/Canvas/DrivingControls/Wheel/SteeringWheel');
  await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }]);
  let car = null, steering = false;
  const end = Date.now() + ms;
  while (Date.now() < end) {
    car = (await phone.car()) || car;
    if (await done(car)) break;
    if (steer && !steering && car && car.kmh > 25) {
      steering = true;
      if (wheel) {
        const w = Phone.centre(wheel);
        await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }, { x: w.x, y: w.y, id: 2 }]);
        for (let i = 1; i <= 8; i++) {
          await phone.touch('touchMove', [{ x: g.x, y: g.y, id: 1 }, { x: w.x + 10 * i, y: w.y, id: 2 }]);
          await phone.page.waitForTimeout(30);
        }
      } else {
        const r = Phone.centre(await phone.widget('/Canvas/DrivingControls/Touch/Right'));
        await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }, { x: r.x, y: r.y, id: 2 }]);
      }
    }
    await phone.page.waitForTimeout(100);
  }
  await phone.touch('touchEnd', []);
  return car;
}

const turnOf = (from, to) => ((to.heading - from.heading + 540) % 360) - 180;
const moved = (a, b) => Math.hypot(a.x - b.x, a.z - b.z);

async function main() {
  server = await start(pageDir, 0);
  const url = `http://localhost:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  let steps = [playthrough, buzzAndShare, pageLanguage, tiltSteering, storageRefused, oneTabPerSave,
    offlineAndUpdates, fastFourG];
  // PHONE_STEPS=buzzAndShare,pageLanguage runs only those (while working on one).
  if (process.env.PHONE_STEPS) steps = steps.filter((s) => process.env.PHONE_STEPS.split(',').includes(s.name));
  try {
    for (const step of steps) {
      try {
        await step(browser, url);
      } catch (e) {
        check(`${step.name} completes`, false, e.stack || String(e));
        if (current && current.page) {
          await current.page.screenshot({ path: path.join(outDir, `failure-${step.name}.png`) }).catch(() => {});
          fs.writeFileSync(path.join(outDir, `${current.name}-console.txt`), current.lines.join('\n') + '\n');
          await current.context.close().catch(() => {});
        }
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
}

let current = null;  // the phone in use, photographed when a step fails
let server = null;

async function playthrough(browser, url) {
  const phone = new Phone(browser, url, 'phone');
  current = phone;
  const opened = Date.now();
  await phone.open();
  figures.download_bytes = server.bytesSent;
  const page = phone.page;
  const menuLine = await phone.until('the first menu frame', async () =>
    phone.lines.find((l) => /first frame of mainmenu drawn/.test(l)), 60000);
  figures.first_menu_frame_ms = Number(/drawn (\d+) ms/.exec(menuLine)[1]);
  const firstLine = phone.lines.find((l) => /first frame of start drawn/.test(l));
  if (firstLine) figures.first_frame_ms = Number(/drawn (\d+) ms/.exec(firstLine)[1]);
  figures.page_open_to_running_s = (Date.now() - opened) / 1000;

  // The page as a phone game page: the canvas fills it, nothing scrolls or zooms, the pixel
  // ratio is capped, the loading cover is gone, the page is an installable app.
  const shell = await page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    window.scrollTo(0, 500);
    return {
      fills: Math.round(r.width) === innerWidth && Math.round(r.height) === innerHeight && r.left === 0 && r.top === 0,
      scrolled: scrollY, pageHeight: document.documentElement.scrollHeight, innerHeight,
      buffer: [c.width, c.height], css: [c.clientWidth, c.clientHeight], dpr: devicePixelRatio,
      noZoom: /user-scalable=no/.test(document.querySelector('meta[name=viewport]').content),
      loading: getComputedStyle(document.getElementById('loading')).display,
      turn: getComputedStyle(document.getElementById('turn')).display,
      audio: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none',
      manifest: document.querySelector('link[rel=manifest]') && document.querySelector('link[rel=manifest]').href,
      load: Module.loadProgress,
    };
  });
  check('the canvas fills the page', shell.fills, `${shell.css} points`);
  check('the page neither scrolls nor zooms', shell.scrolled === 0 && shell.pageHeight <= shell.innerHeight && shell.noZoom);
  const cap = Math.min(shell.dpr, 1.5);
  check('the drawing buffer keeps to the capped pixel ratio',
    Math.abs(shell.buffer[0] - shell.css[0] * cap) <= 2 && Math.abs(shell.buffer[1] - shell.css[1] * cap) <= 2,
    `${shell.buffer.join('x')} at ratio ${cap} of the phone's ${shell.dpr}`);
  check('the loading cover is gone and no turn notice shows sideways', shell.loading === 'none' && shell.turn === 'none');
  figures.audio_before_first_tap = shell.audio;
  check('the loading bar counted the bytes of the program and the data as they came',
    shell.load && shell.load.wasmTotal > 0 && shell.load.wasm === shell.load.wasmTotal && shell.load.dataTotal > 0,
    JSON.stringify(shell.load));
  const manifest = await page.evaluate(async (href) => (await fetch(href)).json(), shell.manifest).catch(() => null);
  const icon = manifest && manifest.icons && manifest.icons.find((i) => i.sizes === '512x512');
  const iconPng = icon ? await page.evaluate(async (src) => Array.from(new Uint8Array(await (await fetch(src)).arrayBuffer())), icon.src) : null;
  const iconColours = iconPng ? decodePng(Buffer.from(iconPng)).colours() : 0;
  check('the manifest makes an installable full-screen landscape app with the game\'s icons',
    manifest && manifest.display === 'fullscreen' && manifest.orientation === 'landscape' && manifest.theme_color &&
    manifest.name === 'citydrive' && iconColours > 6, `${JSON.stringify(manifest && { display: manifest.display,
      orientation: manifest.orientation, theme: manifest.theme_color })}, icon of ${iconColours} colours`);

  // Consent, answered by a tap; that first tap lets sound start, and sound comes out.
  const form = await phone.until('the consent form', async () => {
    const o = await phone.overlay();
    return o.consent ? o : null;
  }, 20000);
  let shot = await phone.shot('consent');
  check('the consent form is on screen', shot.colours > 16, `${shot.colours} colours in ${shot.file}`);
  check('the consent answers take a thumb', form.consentYes.w >= THUMB_POINTS && form.consentYes.h >= THUMB_POINTS,
    `${form.consentYes.w.toFixed(0)}x${form.consentYes.h.toFixed(0)}`);
  const yes = Phone.centre(form.consentYes);
  await phone.tap(yes.x, yes.y);
  await phone.until('the form to go', async () => !(await phone.overlay()).consent, 5000);
  figures.full_screen_after_first_tap = await page.evaluate(() => !!document.fullscreenElement);
  await phone.until('sound to start', async () => (await phone.audioState()) === 'running', 5000).catch(() => false);
  await phone.until('the main menu', async () => (await phone.scene()) === 'mainmenu', 20000);
  const heard = await phone.loudness(1500);
  check('the first tap starts the sound, and it reaches the speakers', heard > 0.01,
    `peak ${heard.toFixed(3)}, the context was ${shell.audio} before`);

  // The menu: drawn as it is laid out (PLAY's own green where PLAY is), no quit in a browser
  // tab, banners off the coin counter.
  await phone.closeAd(2500);
  shot = await phone.shot('menu');
  const play = await phone.widget('/Canvas/MainMenuPanel/Play');
  const [pr, pg, pb] = shot.image.at(play.x + play.w / 2, play.y + play.h * 0.2);
  check('the main menu is drawn', shot.colours > 16 && pg > 150 && pg > pr + 40 && pg > pb + 40,
    `${shot.colours} colours, PLAY is rgb(${pr}, ${pg}, ${pb}) in ${shot.file}`);
  check('no quit is offered in the browser', (await phone.widget('/Canvas/MainMenuPanel/Quit')) === null && play !== null);
  const coverMenu = await bannersClear(phone, ['/Canvas/CoinDisplay/Coins', '/Canvas/MainMenuPanel/FreeCoins',
    '/Canvas/MainMenuPanel/Play']);
  check('banners leave the menu\'s coins and controls clear', !coverMenu, coverMenu);
  await thumbsFit(phone, 'main menu');

  // A notch and a home indicator (the insets a phone's browser reports): the controls keep inside.
  const insets = { top: 0, right: 44, bottom: 21, left: 44 };
  await page.evaluate((i) => {
    document.getElementById('safe').style.padding = `${i.top}px ${i.right}px ${i.bottom}px ${i.left}px`;
    Module.readSafeArea();
  }, insets);
  await page.waitForTimeout(300);
  const inside = (await phone.layout()).items.filter((it) => it.control).filter((it) =>
    it.x < insets.left - 0.5 || it.x + it.w > PHONE.viewport.width - insets.right + 0.5 ||
    it.y < insets.top - 0.5 || it.y + it.h > PHONE.viewport.height - insets.bottom + 0.5);
  await page.evaluate(() => { document.getElementById('safe').style.padding = ''; Module.readSafeArea(); });
  check('the controls keep inside the safe area\'s insets', inside.length === 0,
    inside.slice(0, 3).map((it) => `${it.path} at ${it.x.toFixed(0)},${it.y.toFixed(0)}`).join('; '));

  // Hidden in the menu: silent at once; back: sound again.
  await phone.setHidden(true);
  await page.waitForTimeout(150);
  const hiddenState = await phone.audioState();
  const hiddenPeak = await phone.loudness(1000);
  await phone.setHidden(false);
  await phone.until('sound again', async () => (await phone.audioState()) === 'running', 3000).catch(() => {});
  const backPeak = await phone.loudness(1500);
  check('hidden, the menu is silent at once; back, its sound returns',
    hiddenState === 'suspended' && hiddenPeak < 0.001 && backPeak > 0.01,
    `hidden: ${hiddenState}, peak ${hiddenPeak.toFixed(3)}; back: peak ${backPeak.toFixed(3)}`);
  await phone.closeAd(3000);  // coming back may bring the app-open advertisement

  // A purchase, then a reload a second later: still owned.
  await phone.freeCoins();
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize');
  await thumbsFit(phone, 'showroom');
  await phone.go('/Canvas/CarSelection/Customize', '/Canvas/Customization/Paint');
  await thumbsFit(phone, 'customization');
  await phone.go('/Canvas/Customization/Paint', '/Canvas/PaintShop/Gray');
  await thumbsFit(phone, 'paint shop');
  await phone.tapWidget('/Canvas/PaintShop/Gray');
  await phone.go('/Canvas/PaintShop/Price', '/Canvas/PaintShop/BuyAsk/Buy');
  await thumbsFit(phone, 'paint shop, buying');
  await phone.tapWidget('/Canvas/PaintShop/BuyAsk/Buy');
  await phone.until('the purchase', async () => (await phone.saved('paint_gray')) === 1, 5000);
  await page.waitForTimeout(1000);
  await phone.reload();
  check('a purchase is still owned after a reload a second later',
    (await phone.saved('paint_gray')) === 1 && (await phone.saved('coine')) === 0);

  // A purchase, the page hidden at once and the tab killed 100 ms later (no pagehide, no
  // unload): what the hidden page stored is there in a new tab.
  await phone.toMenu();
  await phone.freeCoins();
  await phone.freeCoins();
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize');
  await phone.go('/Canvas/CarSelection/Customize', '/Canvas/Customization/Paint');
  await phone.go('/Canvas/Customization/Paint', '/Canvas/PaintShop/Red');
  await phone.tapWidget('/Canvas/PaintShop/Red');
  await phone.go('/Canvas/PaintShop/Price', '/Canvas/PaintShop/BuyAsk/Buy');
  await phone.tapWidget('/Canvas/PaintShop/BuyAsk/Buy');
  await phone.until('the purchase', async () => (await phone.saved('paint_red')) === 1, 5000);
  await phone.setHidden(true);
  await phone.page.waitForTimeout(100);
  await phone.killAndReopen();
  check('a purchase is still owned after hiding the page and killing the tab 100 ms later',
    (await phone.saved('paint_red')) === 1, `paint_red ${await phone.saved('paint_red')}`);

  // The plate text typed on the phone's keyboard: the page's text field takes the focus and
  // shows what is typed at the top of what the keyboard leaves in view.
  const p2 = phone.page;
  await phone.toMenu();
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize');
  await phone.go('/Canvas/CarSelection/Customize', '/Canvas/Customization/Texts');
  await phone.go('/Canvas/Customization/Texts', '/Canvas/TextShop/PlateInput');
  await thumbsFit(phone, 'texts');
  await phone.tapWidget('/Canvas/TextShop/PlateInput');
  const focused = await p2.evaluate(() => document.activeElement && document.activeElement.id);
  await p2.keyboard.press('Control+A');
  await p2.keyboard.type('WEB 42');
  const shown = await p2.evaluate(() => {
    const f = document.getElementById('text'), r = f.getBoundingClientRect(), vv = window.visualViewport;
    const top = vv ? vv.offsetTop : 0, height = vv ? vv.height : innerHeight;
    return { value: f.value, opacity: +getComputedStyle(f).opacity, top: r.top - top, bottom: r.bottom - top, height, h: r.height };
  });
  check('the plate being typed shows at the top of the visible part of the page',
    shown.value === 'WEB 42' && shown.opacity === 1 && shown.top >= 0 && shown.bottom <= shown.height / 2 && shown.h >= 30,
    JSON.stringify(shown));
  await p2.keyboard.press('Enter');
  const plate = await phone.until('the plate text', async () => (await phone.saved('noplatetext')) === 'WEB 42' ? true : null, 5000)
    .catch(() => false);
  check('the plate text comes from the phone\'s keyboard', focused === 'text' && plate,
    `focus on #${focused}, saved ${JSON.stringify(await phone.saved('noplatetext'))}`);
  await phone.go('/Canvas/TextShop/Back', '/Canvas/Customization/Back');
  await phone.go('/Canvas/Customization/Back', '/Canvas/CarSelection/Next');

  // A checkpoint level: walk to the car with the stick, get in, drive with GAS held and the
  // wheel turned at once.
  await phone.go('/Canvas/CarSelection/Next', '/Canvas/ModeSelection/Checkpoint');
  await thumbsFit(phone, 'mode selection');
  await phone.go('/Canvas/ModeSelection/Checkpoint', '/Canvas/CheckpointLevels/Viewport/Content/Level0');
  await thumbsFit(phone, 'level list');
  await phone.tapWidget('/Canvas/CheckpointLevels/Viewport/Content/Level0');
  await phone.until('the level', async () => {
    if ((await phone.overlay()).fullscreen) await phone.closeAd(0);
    return (await phone.scene()) === 'gameplay';
  }, 30000);
  await phone.closeAd(3000);
  await thumbsFit(phone, 'on foot');
  const hint = (await phone.layout()).items.find((it) => it.path === '/Canvas/OnFootControls/Hint');
  check('the on-foot hint names the phone\'s controls, readable', hint && hint.px >= TEXT_PIXELS &&
    /stick/i.test(hint.text) && /drag/i.test(hint.text) && !/WASD|mouse/i.test(hint.text), JSON.stringify(hint));
  const { enter, car: parked } = await walkIn(phone);
  check('the stick walks the player to the car', enter);
  check('the player gets in by touch', parked);
  const gas = await phone.until('the GAS pedal', async () => (await phone.widget('/Canvas/DrivingControls/Wheel/Gas')) ||
    (await phone.widget('/Canvas/DrivingControls/Touch/Gas')), 5000);
  await thumbsFit(phone, 'driving');
  const wheel = await phone.widget('/Canvas/DrivingControls/Wheel/SteeringWheel');
  const g = Phone.centre(gas), w0 = wheel ? Phone.centre(wheel) : null;
  const right = wheel ? null : Phone.centre(await phone.widget('/Canvas/DrivingControls/Touch/Right'));
  // Out of sight mid-drive, GAS held: silent at once, nothing moves; back, the pause panel waits.
  // Then the phone held upright under the turn notice: the same.
  for (const way of ['hidden', 'upright']) {
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }]);
    const going = await phone.until('speed', async () => {
      const car = await phone.car();
      return car && car.kmh > 8 ? car : null;
    }, 8000).catch(() => null);
    if (way === 'hidden') await phone.setHidden(true);
    else await p2.setViewportSize({ width: PHONE.viewport.height, height: PHONE.viewport.width });
    await p2.waitForTimeout(150);
    const state = await phone.audioState();
    const before = await phone.car();
    const peak = await phone.loudness(1500);
    const after = await phone.car();
    const notice = await p2.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
    if (way === 'hidden') await phone.setHidden(false);
    else await p2.setViewportSize(PHONE.viewport);
    await p2.waitForTimeout(600);
    const panel = await phone.widget('/Canvas/PausePanel/Resume');
    const still = await phone.car();
    await p2.waitForTimeout(800);
    const later = await phone.car();
    await phone.touch('touchEnd', []);
    check(`${way} mid-drive: silent at once, nothing moves, and back the game waits behind the pause panel`,
      going && before && after && state === 'suspended' && peak < 0.001 && moved(before, after) < 0.3 && panel &&
      moved(still, later) < 0.3 && (way === 'hidden' || notice === 'flex'),
      `${going ? going.kmh.toFixed(0) : '?'} km/h before; ${state}, peak ${peak.toFixed(3)}, moved ` +
      `${before && after ? moved(before, after).toFixed(2) : '?'} m away and ${still && later ? moved(still, later).toFixed(2) : '?'} m ` +
      `back, pause panel ${panel ? 'up' : 'not up'}${way === 'upright' ? ', turn notice ' + notice : ''}`);
    let resumed = false;
    for (let i = 0; panel && !resumed && i < 4; i++) {
      await phone.tapWidget('/Canvas/PausePanel/Resume').catch(() => {});
      await p2.waitForTimeout(500);
      resumed = !(await phone.widget('/Canvas/PausePanel/Resume'));
      if (!resumed) await p2.waitForTimeout(2000);
    }
    await phone.until('sound again', async () => (await phone.audioState()) === 'running', 3000).catch(() => {});
  }

  await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }]);
  // (game time keeps up with the clock only so far on a busy machine: wait for the speed)
  const straight = await phone.until('speed', async () => {
    const car = await phone.car();
    return car && car.kmh > 10 ? car : null;
  }, 8000).catch(() => phone.car());
  // the second finger steers while the first keeps GAS down
  if (wheel) {
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }, { x: w0.x, y: w0.y, id: 2 }]);
    for (let i = 1; i <= 6; i++) {
      await phone.touch('touchMove', [{ x: g.x, y: g.y, id: 1 }, { x: w0.x + 8 * i, y: w0.y, id: 2 }]);
      await p2.waitForTimeout(30);
    }
  } else {
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }, { x: right.x, y: right.y, id: 2 }]);
  }
  const turning = await phone.until('the turn', async () => {
    const car = await phone.car();
    return car && straight && Math.abs(turnOf(straight, car)) > 3 ? car : null;
  }, 6000).catch(() => phone.car());
  figures.right_turn_sign = turning && straight ? Math.sign(turnOf(straight, turning)) : 0;
  phone.call('citydrive_frames');  // resets the frame sample
  shot = await phone.shot('gameplay');
  await p2.waitForTimeout(2500);
  const work = await phone.call('citydrive_frames');
  const turned = turning && straight ? Math.abs(turnOf(straight, turning)) : 0;
  await phone.touch('touchEnd', []);
  check('GAS held drives the car', straight && straight.kmh > 10, `${straight && straight.kmh.toFixed(1)} km/h`);
  const awakeDriving = await p2.evaluate(() => ({ wanted: Module.awake.wanted, held: !!Module.awake.lock || Module.awake.asking }));
  check('the wheel turns the car while GAS stays down', turning && turning.kmh > 10 && turned > 3,
    `${turned.toFixed(1)} degrees, ${turning && turning.kmh.toFixed(1)} km/h`);
  // The world is drawn, not only the controls over it: the sky band above the road has the
  // sky's blue, and the scene under the HUD has a world's worth of colours.
  let skyish = 0, samples = 0;
  for (let x = 0.28; x <= 0.46; x += 0.02)
    for (let y = 0.2; y <= 0.3; y += 0.05, samples++) {
      const [r, , b] = shot.image.at(PHONE.viewport.width * x, PHONE.viewport.height * y);
      if (b > r + 20) skyish++;
    }
  const worldColours = shot.image.colours({ x: PHONE.viewport.width * 0.3, y: PHONE.viewport.height * 0.1,
    w: PHONE.viewport.width * 0.4, h: PHONE.viewport.height * 0.45 });
  check('the level is drawn', shot.colours > 32 && worldColours > 24 && skyish >= samples * 0.3,
    `${shot.colours} colours, ${worldColours} in the middle, ${skyish} of ${samples} samples above the road sky-blue in ${shot.file}`);
  const coverLevel = await bannersClear(phone, ['/Canvas/Hud/Pause', '/Canvas/Hud/Timer',
    '/Canvas/DrivingControls/Wheel/Gas', '/Canvas/DrivingControls/Wheel/Brake', '/Canvas/DrivingControls/Wheel/SteeringWheel',
    '/Canvas/DrivingControls/Touch/Gas', '/Canvas/DrivingControls/Touch/Left', '/Canvas/DrivingControls/Touch/Right']);
  check('banners leave the pause button and the driving controls clear', !coverLevel, coverLevel);

  // the pause button answers a tap while driving, and play resumes
  // (pausing may bring an advertisement break over the pause panel: its taps wait for the end)
  const paused = await phone.go('/Canvas/Hud/Pause', '/Canvas/PausePanel/Resume').then(() => true, () => false);
  if (paused) await thumbsFit(phone, 'pause panel');
  const awakePaused = await p2.evaluate(() => Module.awake.wanted);
  check('the screen is kept awake while driving, and let sleep behind the pause panel',
    awakeDriving.wanted && paused && !awakePaused,
    `driving ${JSON.stringify(awakeDriving)}, paused ${awakePaused}`);
  let resumed = false;
  for (let i = 0; paused && !resumed && i < 4; i++) {
    await phone.tapWidget('/Canvas/PausePanel/Resume').catch(() => {});
    await p2.waitForTimeout(500);
    resumed = !(await phone.widget('/Canvas/PausePanel/Resume'));
    if (!resumed) await p2.waitForTimeout(2000);
  }
  check('the pause button pauses and play resumes by touch', paused && resumed);
  // Heap allocations counted in the page as in the desktop build (its replaced operator new):
  // thousands by now, since the start.
  check('the page counts the heap allocations of its frames', work && typeof work.heap_allocations_per_frame === 'number' &&
    work.heap_allocations_since_start > 1000, work && `${work.heap_allocations_per_frame} per frame, ` +
    `${work.heap_allocations_since_start} since the start`);
  figures.gameplay_frame_work = work;
  figures.gameplay_memory = await p2.evaluate(() => ({
    wasm_heap_mib: +(Module.HEAP8.length / 1048576).toFixed(1),
    js_heap_mib: performance.memory ? +(performance.memory.usedJSHeapSize / 1048576).toFixed(1) : null,
  }));
  figures.display_refresh = await p2.evaluate(() => new Promise((resolve) => {
    const d = []; let last = 0; const end = performance.now() + 2000;
    function f(t) {
      if (last) d.push(t - last);
      last = t;
      if (t < end) requestAnimationFrame(f);
      else { d.sort((a, b) => a - b); resolve({ median_ms: +d[d.length >> 1].toFixed(2), p95_ms: +d[Math.floor(d.length * 0.95)].toFixed(2) }); }
    }
    requestAnimationFrame(f);
  }));
  await phone.close();
}

// A phone with a vibration motor, as the page meets one: every call of navigator.vibrate is kept.
function countVibrations() {
  window.__buzzes = [];
  Navigator.prototype.vibrate = function (pattern) {
    window.__buzzes.push({ pattern, visible: document.visibilityState });
    return true;
  };
}

// The buzz on a crash and on a win, and the BUZZ setting that silences it, met through the taps
// a player makes; the first win's REPLAY and SHARE, and the picture SHARE offers the player.
async function buzzAndShare(browser, url) {
  const phone = new Phone(browser, url, 'buzz');
  current = phone;
  await phone.open(countVibrations);
  const page = phone.page;
  const buzzes = () => page.evaluate(() => window.__buzzes.map((b) => b.pattern));
  await phone.toMenu();

  // One level: a crash into the roadside, then from the start again straight to the finish.
  // Answers the buzzes of each, and whether the crash knocked and the win came.
  async function crashThenWin(shareAfter) {
    await toLevel(phone);
    await walkIn(phone);
    const before = (await buzzes()).length;
    const start = await phone.car();
    const crashed = await drive(phone, { steer: true, ms: 12000,
      done: (car) => car && start && car.thumps > start.thumps });
    await page.waitForTimeout(300);
    const crash = (await buzzes()).slice(before);
    await phone.go('/Canvas/Hud/Pause', '/Canvas/PausePanel/Restart');
    await phone.go('/Canvas/PausePanel/Restart', '/Canvas/OnFootControls/WalkStick');
    await phone.closeAd(3000);
    await walkIn(phone);
    const mid = (await buzzes()).length;
    await drive(phone, { ms: 60000, done: async () => !!(await phone.widget('/Canvas/WinPanel/Replay')) });
    const won = await phone.until('the win panel', () => phone.widget('/Canvas/WinPanel/Replay'), 5000)
      .then(() => true, () => false);
    await page.waitForTimeout(300);
    const win = (await buzzes()).slice(mid);
    if (won && shareAfter) await shareAfter();
    return { knocked: crashed && start ? crashed.thumps - start.thumps : 0, crash, won, win };
  }
  // From the win panel, as a player taps: REPLAY, then SHARE.
  async function replayAndShare() {
    // REPLAY shows the run again, its bar over the world; EXIT hands the panel back.
    await phone.go('/Canvas/WinPanel/Replay', '/Canvas/ReplayBar/Exit');
    const bar = await phone.widget('/Canvas/ReplayBar/Exit');
    await page.waitForTimeout(1000);
    await phone.go('/Canvas/ReplayBar/Exit', '/Canvas/WinPanel/Share');
    check('the win panel\'s REPLAY shows the run again, and its EXIT comes back to the panel', bar);
    // SHARE: this browser has no share sheet for files, so the picture comes as a download.
    const offered = page.waitForEvent('download', { timeout: 15000 });
    await phone.tapWidget('/Canvas/WinPanel/Share');
    const download = await offered.catch(() => null);
    const file = download ? await download.path() : null;
    const png = file ? fs.readFileSync(file) : null;
    const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    let image = null, problem = '';
    try {
      image = png ? decodePng(png) : null;
    } catch (e) {
      problem = String(e);
    }
    if (png) fs.writeFileSync(path.join(outDir, 'share.png'), png);
    // The world in it, whichever camera took it: a world's worth of colours, and no one colour
    // over most of a grid of samples across the picture.
    let commonest = 1;
    if (image) {
      const seen = new Map();
      let samples = 0;
      for (let y = 0.05; y < 1; y += 0.1)
        for (let x = 0.025; x < 1; x += 0.05, samples++) {
          const key = image.at(image.width * x, image.height * y).join(',');
          seen.set(key, (seen.get(key) || 0) + 1);
        }
      commonest = Math.max(...seen.values()) / samples;
    }
    const colours = image ? image.colours() : 0;
    check('SHARE offers a PNG of the game as the canvas draws it: it decodes, at the canvas\'s size, not blank',
      download && image && download.suggestedFilename().endsWith('.png') && image.width === canvas[0] &&
      image.height === canvas[1] && colours > 64 && commonest < 0.8,
      image ? `${download.suggestedFilename()}, ${image.width}x${image.height} for a ${canvas.join('x')} canvas, ` +
        `${colours} colours, the commonest on ${(commonest * 100).toFixed(0)} % of the samples, ${png.length} bytes` : problem || 'no download');
    // The same picture handed to a share sheet, where the browser has one for files.
    await page.evaluate(() => {
      window.__shared = null;
      navigator.canShare = (data) => !!(data && data.files && data.files.length);
      navigator.share = (data) => {
        window.__shared = data.files[0].arrayBuffer().then((b) => ({ name: data.files[0].name,
          type: data.files[0].type, bytes: Array.from(new Uint8Array(b)) }));
        return Promise.resolve();
      };
    });
    // (the picture is taken near the run's end, and the replay closes there by itself)
    await phone.until('the win panel back', () => phone.widget('/Canvas/WinPanel/Share'), 15000);
    await phone.tapWidget('/Canvas/WinPanel/Share');
    const shared = await phone.until('the share sheet', () => page.evaluate(() => window.__shared), 10000).catch(() => null);
    let sheet = null;
    try {
      sheet = shared ? decodePng(Buffer.from(shared.bytes)) : null;
    } catch (e) { /* reported below */ }
    check('where a share sheet takes files, SHARE hands it the same PNG',
      sheet && shared.type === 'image/png' && sheet.width === canvas[0] && sheet.height === canvas[1] && sheet.colours() > 64,
      shared ? `${shared.name} (${shared.type}), ${sheet ? sheet.width + 'x' + sheet.height : 'not a PNG'}` : 'nothing shared');
    await phone.until('the win panel back', () => phone.widget('/Canvas/WinPanel/Home'), 15000);
  }

  const on = await crashThenWin(replayAndShare);
  check('BUZZ ON: a crash buzzes briefly and a win longer', on.knocked > 0 && on.won &&
    on.crash.length === 1 && on.crash[0] === 40 && on.win.filter((b) => b === 120).length === 1,
    `crash: ${on.knocked} knocks, buzzes ${JSON.stringify(on.crash)}; win ${on.won ? 'came' : 'missing'}, buzzes ${JSON.stringify(on.win)}`);

  // BUZZ OFF, tapped in the settings: saved, and the same crash and win are silent.
  await phone.go('/Canvas/WinPanel/Home', '/Canvas/MainMenuPanel/Settings');
  await phone.closeAd(2500);
  await phone.go('/Canvas/MainMenuPanel/Settings', '/Canvas/SettingsPanel/SoundGroup/Vibrate');
  await phone.tapWidget('/Canvas/SettingsPanel/SoundGroup/Vibrate');
  const saved = await phone.until('the setting', async () => (await phone.saved('novibration')) === 1, 5000).then(() => 1, () => 0);
  const label = (await phone.layout()).items.find((it) => it.path === '/Canvas/SettingsPanel/SoundGroup/Vibrate/Label');
  await phone.go('/Canvas/SettingsPanel/Back', '/Canvas/MainMenuPanel/Play');
  const off = await crashThenWin(null);
  check('BUZZ OFF, tapped in the settings and saved: the same crash and win are silent',
    saved && label && /OFF/.test(label.text) && off.knocked > 0 && off.won && off.crash.length === 0 && off.win.length === 0,
    `novibration ${await phone.saved('novibration')}, label "${label && label.text}"; crash: ${off.knocked} knocks, ` +
    `buzzes ${JSON.stringify(off.crash)}; win ${off.won ? 'came' : 'missing'}, buzzes ${JSON.stringify(off.win)}`);
  await phone.close();
}

// The page's own texts in the player's language: a German phone's page says in German what the
// language file says, from the loading line to the turn notice, and names its language.
async function pageLanguage(browser, url) {
  const german = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'lang', 'de.json'), 'utf8')).texts;
  const phone = new Phone(browser, url, 'german');
  current = phone;
  // The loading line as the page first shows it, before the game runs.
  await phone.open(() => {
    document.addEventListener('DOMContentLoaded', () => {
      window.__firstStatus = document.getElementById('status').textContent;
    });
  }, null, { locale: 'de-DE' });
  const page = phone.page;
  await page.setViewportSize({ width: PHONE.viewport.height, height: PHONE.viewport.width });
  await page.waitForTimeout(300);
  const shown = await page.evaluate(() => ({
    lang: document.documentElement.lang, first: window.__firstStatus,
    turn: getComputedStyle(document.getElementById('turn')).display,
    turnText: document.getElementById('turn').textContent.trim(),
  }));
  await page.setViewportSize(PHONE.viewport);
  check('a German phone\'s page speaks German from its language file: the loading line and the turn notice',
    shown.lang === 'de' && shown.turn === 'flex' && shown.turnText === german['Turn your phone sideways to play'] &&
    shown.first && shown.first.startsWith(german['Loading…']) && shown.turnText !== 'Turn your phone sideways to play', JSON.stringify(shown));
  await phone.close();
}

// Tilt steering chosen in the settings. A sensor that starts late sets level with its first
// reading and then steers the way the phone leans; with no sensor at all the player is told
// and drives with the buttons.
async function tiltSteering(browser, url) {
  const phone = new Phone(browser, url, 'tilt');
  current = phone;
  await phone.open();
  const page = phone.page;
  await phone.toMenu();
  await phone.go('/Canvas/MainMenuPanel/Settings', '/Canvas/SettingsPanel/ControlsGroup/Tilt');
  await thumbsFit(phone, 'settings');
  await phone.tapWidget('/Canvas/SettingsPanel/ControlsGroup/Tilt');
  await phone.go('/Canvas/SettingsPanel/Back', '/Canvas/MainMenuPanel/Play');
  await toLevel(phone);
  await walkIn(phone);
  // The phone's motion events, as Chromium would send them, every 30 ms: `lean` m/s² of gravity
  // across the screen, right positive, whichever way the phone is turned.
  const lean = (across) => page.evaluate((r) => {
    clearInterval(window.__motion);
    if (r === null) { delete Module.tiltReading; return; }
    const send = () => {
      const angle = ((screen.orientation ? screen.orientation.angle : 0) % 360 + 360) % 360;
      const g = { x: 0, y: 0, z: 9 };
      if (angle === 90) g.y = r; else if (angle === 180) g.x = r;
      else if (angle === 270) g.y = -r; else g.x = -r;
      window.dispatchEvent(new DeviceMotionEvent('devicemotion', { accelerationIncludingGravity: g }));
    };
    send();
    window.__motion = setInterval(send, 30);
  }, across);
  // No sensor at all: the player is told and the buttons drive, GAS alone straight ahead.
  const told = await phone.until('the notice', async () => {
    const o = await phone.overlay();
    return /tilt/i.test(o.notice) ? o : null;
  }, 4000).catch(() => null);
  const buttons = await phone.until('the buttons', () => phone.widget('/Canvas/DrivingControls/Touch/Gas'), 3000).catch(() => null);
  let drift = 99;
  if (buttons) {
    const b = Phone.centre(buttons);
    await phone.touch('touchStart', [{ x: b.x, y: b.y, id: 1 }]);
    const from = await phone.until('speed', async () => {
      const car = await phone.car();
      return car && car.kmh > 5 ? car : null;
    }, 6000).catch(() => null);
    await page.waitForTimeout(1000);
    const to = await phone.car();
    await phone.touch('touchEnd', []);
    if (from && to) drift = turnOf(from, to);
  }
  check('with no sensor the player is told and the buttons drive, GAS alone straight ahead',
    told && told.noticePx >= TEXT_PIXELS && buttons && Math.abs(drift) < 3,
    `"${told && told.notice}", buttons ${buttons ? 'up' : 'missing'}, ${drift.toFixed(1)} degrees`);

  // The sensor answers at last (permission given late), the phone held leaning left a little:
  // tilt comes back and that first reading is level; leaning right then steers right.
  await lean(-2.5);
  const gas = await phone.until('the tilt panel\'s GAS', () => phone.widget('/Canvas/DrivingControls/Tilt/Gas'), 5000).catch(() => null);
  let straightish = 99, way = 0, speed = 0;
  if (gas) {
    const g = Phone.centre(gas);
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }]);
    const start = await phone.until('speed', async () => {
      const car = await phone.car();
      return car && car.kmh > 5 ? car : null;
    }, 6000).catch(() => null);
    await page.waitForTimeout(1000);
    const level = await phone.car();
    await lean(-2.5 + 4);
    const leant = await phone.until('the turn', async () => {
      const car = await phone.car();
      return car && level && Math.abs(turnOf(level, car)) > 4 ? car : null;
    }, 5000).catch(() => phone.car());
    await phone.touch('touchEnd', []);
    if (start && level) straightish = turnOf(start, level);
    if (level && leant) way = turnOf(level, leant);
    speed = level ? level.kmh : 0;
  }
  check('a sensor answering late brings tilt back, its first reading level: GAS alone goes straight',
    gas && speed > 5 && Math.abs(straightish) < 3, `${straightish.toFixed(1)} degrees at ${speed.toFixed(0)} km/h`);
  check('leaning the phone right steers the car right', Math.abs(way) > 4 && Math.sign(way) === figures.right_turn_sign,
    `${way.toFixed(1)} degrees (the wheel's right turn is ${figures.right_turn_sign > 0 ? '+' : '-'})`);
  await lean(null);
  await phone.close();
}

// Storage that keeps nothing (a private window) or fills up (the browser's quota, which shows
// only as a later transaction aborts): the player is told, play goes on.
async function storageRefused(browser, url) {
  const origin = new URL(url).origin;
  const cases = [
    { name: 'no-storage', what: 'storage that cannot be opened',
      init: () => { IDBFactory.prototype.open = function () { throw new DOMException('private mode', 'SecurityError'); }; } },
    { name: 'storage-full', what: 'storage that is full',
      before: (phone) => phone.cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1024 }),
      expect: /full/ },
  ];
  for (const c of cases) {
    const phone = new Phone(browser, url, c.name);
    current = phone;
    await phone.open(c.init, c.before);
    const form = await phone.until('the consent form', async () => {
      const o = await phone.overlay();
      return o.consent ? o : null;
    }, 20000);
    const yes = Phone.centre(form.consentYes);
    await phone.tap(yes.x, yes.y);
    const told = await phone.until('the notice', async () => {
      const o = await phone.overlay();
      return /Progress cannot be saved/.test(o.notice) ? o.notice : null;
    }, 8000).catch(() => '');
    await phone.until('the main menu', async () => (await phone.scene()) === 'mainmenu', 20000);
    await phone.closeAd(2500);
    const plays = await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize').then(() => true, () => false);
    const shot = await phone.shot(c.name);
    check(`${c.what}: the player is told and play goes on`, told && plays && (!c.expect || c.expect.test(told)),
      `"${told}", ${shot.file}`);
    await phone.close();
  }
}

// A second tab of the game says so and writes nothing; once the first closes, it plays.
async function oneTabPerSave(browser, url) {
  const phone = new Phone(browser, url, 'first-tab');
  current = phone;
  await phone.open();
  await phone.toMenu();
  await phone.freeCoins();
  const second = await phone.context.newPage();
  const lines = [];
  second.on('console', (m) => lines.push(m.text()));
  await second.goto(url);
  await second.waitForTimeout(3000);
  const says = await second.evaluate(() => ({
    shown: getComputedStyle(document.getElementById('elsewhere')).display,
    text: document.getElementById('elsewhere').textContent,
  }));
  const ran = lines.some((l) => /running in the browser/.test(l));
  await phone.page.close();
  const laterRan = await second.waitForEvent('console', { predicate: (m) => /running in the browser/.test(m.text()), timeout: 30000 })
    .then(() => true, () => false);
  await second.waitForTimeout(500);
  const coins = laterRan ? await second.evaluate(() => JSON.parse(Module.ccall('citydrive_saved', 'string', ['string'], ['coine']))) : null;
  check('a second tab says the game is open in another tab and does not run it',
    says.shown === 'flex' && /The game is open in another tab/.test(says.text) && !ran, JSON.stringify(says));
  check('once the first tab closes, the second plays on the same save', laterRan && coins >= 500, `coins ${coins}`);
  await phone.context.close();
}

// After one visit the game starts with no network, and a level plays; a new build is fetched in
// the background, announced in the menu, and played from the next start.
async function offlineAndUpdates(browser) {
  const copy = fs.mkdtempSync(path.join(require('os').tmpdir(), 'citydrive-page-'));
  for (const f of fs.readdirSync(pageDir)) {
    const from = path.join(pageDir, f);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(copy, f));
  }
  const own = await start(copy, 0);
  const url = `http://localhost:${own.address().port}/`;
  const phone = new Phone(browser, url, 'offline');
  current = phone;
  try {
    await phone.open();
    await phone.page.evaluate(() => navigator.serviceWorker.ready);
    await phone.until('the files kept', () => phone.page.evaluate(async () => {
      const names = await caches.keys();
      for (const n of names) if ((await (await caches.open(n)).keys()).length >= 8) return true;
      return false;
    }), 30000);
    await phone.context.setOffline(true);
    const t0 = Date.now();
    await phone.reload();
    figures.offline_start_s = (Date.now() - t0) / 1000;
    await phone.toMenu();
    const menu = (await phone.scene()) === 'mainmenu';
    await toLevel(phone);
    await walkIn(phone);
    const gas = await phone.until('GAS', async () => (await phone.widget('/Canvas/DrivingControls/Wheel/Gas')) ||
      (await phone.widget('/Canvas/DrivingControls/Touch/Gas')), 5000);
    const g = Phone.centre(gas);
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }]);
    const drove = await phone.until('speed', async () => {
      const car = await phone.car();
      return car && car.kmh > 5 ? car : null;
    }, 8000).catch(() => null);
    await phone.touch('touchEnd', []);
    check('offline after one visit: the main menu appears and a level plays', menu && drove,
      `${drove ? drove.kmh.toFixed(0) + ' km/h' : 'no drive'}, started in ${figures.offline_start_s} s`);

    // A new build on the server: fetched on the next visit, announced in the menu, played after.
    await phone.context.setOffline(false);
    const html = fs.readFileSync(path.join(copy, 'index.html'), 'utf8').replace('</body>', '<!-- build two -->\n</body>');
    fs.writeFileSync(path.join(copy, 'index.html'), html);
    require('child_process').execFileSync('node', [path.join(__dirname, 'app_files.js'), copy]);
    await phone.reload();
    await phone.toMenu();
    const announced = await phone.until('the update notice', async () => {
      const o = await phone.overlay();
      return /Updated/.test(o.notice) ? o.notice : null;
    }, 30000).catch(() => '');
    const oldStill = await phone.page.evaluate(() => !/build two/.test(document.documentElement.innerHTML));
    await phone.reload();
    const fresh = await phone.page.evaluate(() => /build two/.test(document.documentElement.innerHTML));
    check('a new build is picked up on the next visit, announced in the menu first', announced && oldStill && fresh,
      `"${announced}", ${fresh ? 'new page' : 'old page'} after the restart`);
    await phone.close();
  } finally {
    own.close();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

// The start on a phone network: Chromium's "Fast 4G" (9 Mbit/s down, 1.5 up, 60 ms), for the README.
async function fastFourG(browser, url) {
  const phone = new Phone(browser, url, 'fast-4g');
  current = phone;
  await phone.open(null, (p) => p.cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 60, downloadThroughput: 9e6 / 8, uploadThroughput: 1.5e6 / 8 }));
  const first = await phone.until('the first frame', async () =>
    phone.lines.find((l) => /first frame of start drawn/.test(l)), 60000);
  figures.fast_4g_first_frame_ms = Number(/drawn (\d+) ms/.exec(first)[1]);
  const form = await phone.until('the consent form', async () => {
    const o = await phone.overlay();
    return o.consent ? o : null;
  }, 30000);
  const asked = Date.now();
  const yes = Phone.centre(form.consentYes);
  await phone.tap(yes.x, yes.y);
  await phone.until('the menu', async () => phone.lines.find((l) => /first frame of mainmenu drawn/.test(l)), 30000);
  figures.fast_4g_menu_after_consent_ms = Date.now() - asked;
  await phone.close();
}

main().catch((e) => {
  check('the run completes', false, e.stack || String(e));
}).finally(() => {
  check('no errors on the console', problems.length === 0, problems.slice(0, 5).join(' | '));
  console.log('figures: ' + JSON.stringify(figures));
  fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
  const failed = results.filter((r) => !r.ok).length;
  console.log(`phone: ${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
});
