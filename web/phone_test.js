// Plays the browser build in Debian's Chromium as a phone held sideways (touch, landscape):
// consent, the menu, a purchase kept across reloads, the plate text typed on the phone's
// keyboard, a checkpoint level walked to and driven by touch, storage that refuses to keep
// anything, and no errors on the console. Prints the figures the README quotes.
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

// ---- a PNG's distinct colours (Chromium writes 8-bit RGB or RGBA, not interlaced) ----
function distinctColours(png) {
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
  const stride = width * channels, rows = Buffer.alloc(stride * height), seen = new Set();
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
    for (let x = 0; x < width; x += 2) {
      const i = x * channels;
      seen.add((out[i] << 16) | (out[i + 1] << 8) | out[i + 2]);
    }
  }
  return seen.size;
}

// ---- one phone: a browser context with the page open, touch through the DevTools protocol ----
class Phone {
  constructor(browser, url, name) {
    this.browser = browser;
    this.url = url;
    this.name = name;
    this.lines = [];
  }

  async open(initScript) {
    this.context = await this.browser.newContext({ ...PHONE });
    if (initScript) await this.context.addInitScript(initScript);
    this.page = await this.context.newPage();
    this.page.on('console', (m) => {
      const line = `[${this.name}] ${m.type()}: ${m.text()}`;
      this.lines.push(line);
      if (m.type() === 'error') problems.push(line);
    });
    this.page.on('pageerror', (e) => problems.push(`[${this.name}] page error: ${e.message}`));
    this.cdp = await this.context.newCDPSession(this.page);
    await this.load(() => this.page.goto(this.url));
  }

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

  async shot(name) {
    const file = path.join(outDir, `${name}.png`);
    const png = await this.page.screenshot({ path: file });
    return { file, colours: distinctColours(png) };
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

async function main() {
  server = await start(pageDir, 0);
  const url = `http://localhost:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  try {
    await playthrough(browser, url);
    await storageRefused(browser, url);
  } catch (e) {
    if (current && current.page) {
      await current.page.screenshot({ path: path.join(outDir, 'failure.png') }).catch(() => {});
      fs.writeFileSync(path.join(outDir, `${current.name}-console.txt`), current.lines.join('\n') + '\n');
    }
    throw e;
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
  // ratio is capped, the loading cover is gone.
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

  // Consent, answered by a tap; that first tap lets sound start.
  const form = await phone.until('the consent form', async () => {
    const o = await phone.overlay();
    return o.consent ? o : null;
  }, 20000);
  let shot = await phone.shot('consent');
  check('the consent form is on screen', shot.colours > 16, `${shot.colours} colours in ${shot.file}`);
  const yes = Phone.centre(form.consentYes);
  await phone.tap(yes.x, yes.y);
  await phone.until('the form to go', async () => !(await phone.overlay()).consent, 5000);
  const audio = await phone.until('sound to start', () => page.evaluate(() =>
    Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state === 'running'), 5000).catch(() => false);
  check('the first tap starts the sound', audio, `before it: ${shell.audio}`);

  // The menu: no quit in a browser tab, banners off the coin counter.
  await phone.until('the main menu', async () => (await phone.scene()) === 'mainmenu', 20000);
  await phone.closeAd(2500);
  shot = await phone.shot('menu');
  check('the main menu is drawn', shot.colours > 16, `${shot.colours} colours in ${shot.file}`);
  check('no quit is offered in the browser', (await phone.widget('/Canvas/MainMenuPanel/Quit')) === null &&
    (await phone.widget('/Canvas/MainMenuPanel/Play')) !== null);
  const coverMenu = await bannersClear(phone, ['/Canvas/CoinDisplay/Coins', '/Canvas/MainMenuPanel/FreeCoins',
    '/Canvas/MainMenuPanel/Play']);
  check('banners leave the menu\'s coins and controls clear', !coverMenu, coverMenu);

  // A purchase, then a reload a second later: still owned.
  await phone.freeCoins();
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize');
  await phone.go('/Canvas/CarSelection/Customize', '/Canvas/Customization/Paint');
  await phone.go('/Canvas/Customization/Paint', '/Canvas/PaintShop/Gray');
  await phone.tapWidget('/Canvas/PaintShop/Gray');
  await phone.go('/Canvas/PaintShop/Price', '/Canvas/PaintShop/BuyAsk/Buy');
  await phone.tapWidget('/Canvas/PaintShop/BuyAsk/Buy');
  await phone.until('the purchase', async () => (await phone.saved('paint_gray')) === 1, 5000);
  await page.waitForTimeout(1000);
  await phone.reload();
  check('a purchase is still owned after a reload a second later',
    (await phone.saved('paint_gray')) === 1 && (await phone.saved('coine')) === 0);

  // A purchase, the page hidden at once and reloaded 100 ms later: still owned.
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
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(100);
  await phone.reload();
  check('a purchase is still owned after hiding the page and reloading 100 ms later',
    (await phone.saved('paint_red')) === 1, `paint_red ${await phone.saved('paint_red')}`);

  // The plate text typed on the phone's keyboard: the page's text field takes the focus.
  await phone.toMenu();
  await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize');
  await phone.go('/Canvas/CarSelection/Customize', '/Canvas/Customization/Texts');
  await phone.go('/Canvas/Customization/Texts', '/Canvas/TextShop/PlateInput');
  await phone.tapWidget('/Canvas/TextShop/PlateInput');
  const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('WEB 42');
  await page.keyboard.press('Enter');
  const plate = await phone.until('the plate text', async () => (await phone.saved('noplatetext')) === 'WEB 42' ? true : null, 5000)
    .catch(() => false);
  check('the plate text comes from the phone\'s keyboard', focused === 'text' && plate,
    `focus on #${focused}, saved ${JSON.stringify(await phone.saved('noplatetext'))}`);
  await phone.go('/Canvas/TextShop/Back', '/Canvas/Customization/Back');
  await phone.go('/Canvas/Customization/Back', '/Canvas/CarSelection/Next');

  // A checkpoint level: walk to the car with the stick, get in, drive with GAS held and the
  // wheel turned at once.
  await phone.go('/Canvas/CarSelection/Next', '/Canvas/ModeSelection/Checkpoint');
  await phone.go('/Canvas/ModeSelection/Checkpoint', '/Canvas/CheckpointLevels/Viewport/Content/Level0');
  await phone.tapWidget('/Canvas/CheckpointLevels/Viewport/Content/Level0');
  // a full-screen advertisement holds the game until it is closed
  await phone.until('the level', async () => {
    if ((await phone.overlay()).fullscreen) await phone.closeAd(0);
    return (await phone.scene()) === 'gameplay';
  }, 30000);
  await phone.closeAd(3000);
  const stick = await phone.until('the walking stick', () => phone.widget('/Canvas/OnFootControls/WalkStick'), 10000);
  const s = Phone.centre(stick);
  await phone.touch('touchStart', [{ x: s.x, y: s.y, id: 3 }]);
  // the car is parked to the walker's right: the thumb goes right
  for (let i = 1; i <= 5; i++) {
    await phone.touch('touchMove', [{ x: s.x + 9 * i, y: s.y, id: 3 }]);
    await page.waitForTimeout(30);
  }
  const enter = await phone.until('the GET IN button', async () => {
    const w = await phone.widget('/Canvas/EnterButton');
    return w && w.interactable ? w : null;
  }, 8000).catch(() => null);
  await phone.touch('touchEnd', []);
  check('the stick walks the player to the car', enter);
  if (enter) {
    const c = Phone.centre(enter);
    await phone.tap(c.x, c.y);
  }
  const parked = await phone.until('the car', () => phone.car(), 5000).catch(() => null);
  check('the player gets in by touch', parked);
  // getting in may bring an advertisement break: its notice, then a full-screen advertisement
  await phone.page.waitForTimeout(300);
  await phone.until('the break to end', async () => {
    if ((await phone.overlay()).fullscreen) await phone.closeAd(0);
    return !(await phone.widget('/Canvas/AdPanel')) && !(await phone.overlay()).fullscreen;
  }, 20000);
  const gas = await phone.until('the GAS pedal', async () => (await phone.widget('/Canvas/DrivingControls/Wheel/Gas')) ||
    (await phone.widget('/Canvas/DrivingControls/Touch/Gas')), 5000);
  const wheel = await phone.widget('/Canvas/DrivingControls/Wheel/SteeringWheel');
  const g = Phone.centre(gas), w0 = wheel ? Phone.centre(wheel) : null;
  const right = wheel ? null : Phone.centre(await phone.widget('/Canvas/DrivingControls/Touch/Right'));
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
      await page.waitForTimeout(30);
    }
  } else {
    await phone.touch('touchStart', [{ x: g.x, y: g.y, id: 1 }, { x: right.x, y: right.y, id: 2 }]);
  }
  const turnedBy = (car) => Math.abs(((car.heading - straight.heading + 540) % 360) - 180);
  const turning = await phone.until('the turn', async () => {
    const car = await phone.car();
    return car && straight && turnedBy(car) > 3 ? car : null;
  }, 6000).catch(() => phone.car());
  const frames0 = await phone.call('citydrive_frames');  // resets the frame sample
  shot = await phone.shot('gameplay');
  await page.waitForTimeout(2500);
  const work = await phone.call('citydrive_frames');
  const turned = turning && straight ? turnedBy(turning) : 0;
  await phone.touch('touchEnd', []);
  // the phone's motion sensor reaches the game as its tilt, right positive, however it is turned
  const tiltTo = async (right) => {
    await page.evaluate((r) => {
      const angle = ((screen.orientation ? screen.orientation.angle : 0) % 360 + 360) % 360;
      const g = { x: 0, y: 0, z: 9 };
      if (angle === 90) g.y = 3 * r; else if (angle === 180) g.x = 3 * r;
      else if (angle === 270) g.y = -3 * r; else g.x = -3 * r;
      window.dispatchEvent(new DeviceMotionEvent('devicemotion', { accelerationIncludingGravity: g }));
    }, right);
    return phone.until('the tilt', async () => {
      const car = await phone.car();
      return car && typeof car.tilt === 'number' && car.tilt * right > 0.15 ? car.tilt : null;
    }, 3000).catch(() => null);
  };
  const tiltRight = await tiltTo(1), tiltLeft = await tiltTo(-1);
  check('tilting the phone reaches the game as tilt', tiltRight > 0.15 && tiltLeft < -0.15,
    `${tiltRight} right, ${tiltLeft} left`);
  check('GAS held drives the car', straight && straight.kmh > 10, `${straight && straight.kmh.toFixed(1)} km/h`);
  check('the wheel turns the car while GAS stays down', turning && turning.kmh > 10 && turned > 3,
    `${turned.toFixed(1)} degrees, ${turning && turning.kmh.toFixed(1)} km/h`);
  check('the level is drawn', shot.colours > 32, `${shot.colours} colours in ${shot.file}`);
  const coverLevel = await bannersClear(phone, ['/Canvas/Hud/Pause', '/Canvas/Hud/Timer',
    '/Canvas/DrivingControls/Wheel/Gas', '/Canvas/DrivingControls/Wheel/Brake', '/Canvas/DrivingControls/Wheel/SteeringWheel',
    '/Canvas/DrivingControls/Touch/Gas', '/Canvas/DrivingControls/Touch/Left', '/Canvas/DrivingControls/Touch/Right']);
  check('banners leave the pause button and the driving controls clear', !coverLevel, coverLevel);
  void frames0;
  // the pause button answers a tap while driving, and play resumes
  // (pausing may bring an advertisement break over the pause panel: its taps wait for the end)
  const paused = await phone.go('/Canvas/Hud/Pause', '/Canvas/PausePanel/Resume').then(() => true, () => false);
  let resumed = false;
  for (let i = 0; paused && !resumed && i < 4; i++) {
    await phone.tapWidget('/Canvas/PausePanel/Resume').catch(() => {});
    await page.waitForTimeout(500);
    resumed = !(await phone.widget('/Canvas/PausePanel/Resume'));
    if (!resumed) await page.waitForTimeout(2000);
  }
  check('the pause button pauses and play resumes by touch', paused && resumed);
  figures.gameplay_frame_work = work;
  figures.gameplay_memory = await page.evaluate(() => ({
    wasm_heap_mib: +(Module.HEAP8.length / 1048576).toFixed(1),
    js_heap_mib: performance.memory ? +(performance.memory.usedJSHeapSize / 1048576).toFixed(1) : null,
  }));
  figures.display_refresh = await page.evaluate(() => new Promise((resolve) => {
    const d = []; let last = 0; const end = performance.now() + 2000;
    function f(t) {
      if (last) d.push(t - last);
      last = t;
      if (t < end) requestAnimationFrame(f);
      else { d.sort((a, b) => a - b); resolve({ median_ms: +d[d.length >> 1].toFixed(2), p95_ms: +d[Math.floor(d.length * 0.95)].toFixed(2) }); }
    }
    requestAnimationFrame(f);
  }));

  // Held upright the phone is asked to turn.
  await page.setViewportSize({ width: PHONE.viewport.height, height: PHONE.viewport.width });
  const upright = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
  await page.setViewportSize(PHONE.viewport);
  check('held upright, the page asks to turn the phone', upright === 'flex');

  await phone.close();
}

// Storage that keeps nothing (a private window, a full disk): the player is told, play goes on.
async function storageRefused(browser, url) {
  const cases = [
    { name: 'no-storage', what: 'storage that cannot be opened',
      init: () => { IDBFactory.prototype.open = function () { throw new DOMException('private mode', 'SecurityError'); }; } },
    { name: 'storage-full', what: 'storage that is full',
      init: () => { IDBObjectStore.prototype.put = function () { throw new DOMException('no room', 'QuotaExceededError'); }; } },
  ];
  for (const c of cases) {
    const phone = new Phone(browser, url, c.name);
    current = phone;
    await phone.open(c.init);
    const form = await phone.until('the consent form', async () => {
      const o = await phone.overlay();
      return o.consent ? o : null;
    }, 20000);
    const yes = Phone.centre(form.consentYes);
    await phone.tap(yes.x, yes.y);
    const told = await phone.until('the notice', async () => {
      const o = await phone.overlay();
      return /Progress cannot be saved/.test(o.notice) ? o.notice : null;
    }, 5000).catch(() => '');
    await phone.until('the main menu', async () => (await phone.scene()) === 'mainmenu', 20000);
    await phone.closeAd(2500);
    const plays = await phone.go('/Canvas/MainMenuPanel/Play', '/Canvas/CarSelection/Customize').then(() => true, () => false);
    const shot = await phone.shot(c.name);
    check(`${c.what}: the player is told and play goes on`, told && plays, `"${told}", ${shot.file}`);
    await phone.close();
  }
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
