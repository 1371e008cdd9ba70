// The page around the game: loading progress, the save folder kept in IndexedDB, the phone's
// text entry, and first-tap duties (sound, full screen). Runs before the game's runtime starts.

var SAVE_DIR = '/save';

(function () {
  var bar = document.querySelector('#bar > div');
  var status = document.getElementById('status');
  var loading = document.getElementById('loading');
  // The loading line's own words from here on (the page's first one follows the language alone).
  function say(text) {
    status.removeAttribute('data-text');
    status.textContent = text;
  }
  // ---- the save folder: every file of SAVE_DIR mirrored in one IndexedDB object store ----
  // Files are read in one go between frames and written in one transaction, so what is stored
  // is always a state the game left between two frames, never half of one commit.
  var saves = {
    db: null,
    problem: '',       // why progress cannot be saved, for the player (the game shows it)
    stored: {},        // path -> true for every file the database holds
    changed: {},       // paths written since the last snapshot
    dirty: false,
    timer: 0,
    writing: 0,        // transactions not yet complete
    saved: 0,          // snapshots stored (the tests read it)
    delayMs: 250,      // a change is stored within this long plus the transaction's time

    fail: function (what, err) {
      var reason = what + ': ' + (err && (err.name || err.message) || err || 'unknown error');
      if (!this.problem) console.warn('citydrive: saving is unavailable (' + reason + ')');
      this.problem = 'Progress cannot be saved in this browser (' + what + '); you can keep playing.';
    },

    open: function (done) {
      var self = this, request;
      try {
        request = indexedDB.open('citydrive', 1);
      } catch (e) {
        self.fail('no storage', e);
        return done();
      }
      request.onupgradeneeded = function () { request.result.createObjectStore('files'); };
      request.onsuccess = function () { self.db = request.result; self.load(done); };
      request.onerror = function () { self.fail('storage refused', request.error); done(); };
      request.onblocked = function () { self.fail('storage blocked', 'another tab holds it'); done(); };
    },

    // Before the game starts: the stored files into the save folder.
    load: function (done) {
      var self = this, tx;
      try {
        tx = self.db.transaction('files', 'readonly');
      } catch (e) {
        self.fail('storage unreadable', e);
        return done();
      }
      var store = tx.objectStore('files'), keys = store.getAllKeys(), values = store.getAll();
      tx.oncomplete = function () {
        for (var i = 0; i < keys.result.length; i++) {
          var path = keys.result[i];
          if (typeof path !== 'string' || path.indexOf(SAVE_DIR + '/') !== 0) continue;
          try {
            FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
            FS.writeFile(path, values.result[i]);
            self.stored[path] = true;
          } catch (e) {
            console.warn('citydrive: stored file ' + path + ' not restored: ' + e);
          }
        }
        self.changed = {};
        self.dirty = false;
        done();
      };
      tx.onerror = tx.onabort = function () { self.fail('storage unreadable', tx.error); done(); };
    },

    // Every file of the save folder; the SQLite shared-memory index is rebuilt on open, so left out.
    files: function () {
      var out = [];
      (function walk(dir) {
        var names;
        try { names = FS.readdir(dir); } catch (e) { return; }
        names.forEach(function (name) {
          if (name === '.' || name === '..') return;
          var path = dir + '/' + name, stat = FS.stat(path);
          if (FS.isDir(stat.mode)) walk(path);
          else if (FS.isFile(stat.mode) && !/-shm$/.test(name)) out.push(path);
        });
      })(SAVE_DIR);
      return out;
    },

    touched: function (path) {
      if (typeof path !== 'string' || path.indexOf(SAVE_DIR + '/') !== 0) return;
      this.changed[path] = true;
      this.soon();
    },

    soon: function () {
      this.dirty = true;
      if (!this.timer) this.timer = setTimeout(this.persist.bind(this), this.delayMs);
    },

    // Stores what changed since the last snapshot. Transactions on one store complete in the
    // order they start, so a later snapshot never lands under an earlier one.
    persist: function () {
      var self = this;
      clearTimeout(self.timer);
      self.timer = 0;
      if (!self.dirty || !self.db) return;
      self.dirty = false;
      var now = {}, puts = [], dels = [];
      self.files().forEach(function (path) {
        now[path] = true;
        if (self.changed[path] || !self.stored[path]) puts.push([path, FS.readFile(path)]);
      });
      Object.keys(self.stored).forEach(function (path) { if (!now[path]) dels.push(path); });
      self.changed = {};
      if (!puts.length && !dels.length) return;
      var tx;
      try {
        tx = self.db.transaction('files', 'readwrite');
        var store = tx.objectStore('files');
        puts.forEach(function (p) { store.put(p[1], p[0]); });
        dels.forEach(function (p) { store.delete(p); });
      } catch (e) {
        return self.failed(puts, e);
      }
      // Sent now rather than when this task ends: the page may be on its way out.
      if (tx.commit) tx.commit();
      self.writing++;
      puts.forEach(function (p) { self.stored[p[0]] = true; });
      dels.forEach(function (p) { delete self.stored[p]; });
      tx.oncomplete = function () {
        self.writing--;
        self.saved++;
        if (self.db) self.problem = '';
      };
      tx.onerror = tx.onabort = function (event) {
        if (event) event.preventDefault && event.preventDefault();
        self.writing--;
        self.failed(puts, tx.error);
      };
    },

    // The write did not happen: those files count as changed, and the next change tries again.
    failed: function (puts, err) {
      var self = this;
      puts.forEach(function (p) { self.changed[p[0]] = true; delete self.stored[p[0]]; });
      self.fail(err && err.name === 'QuotaExceededError' ? 'storage full' : 'storage write failed', err);
    },
  };

  // Writes into the save folder mark their files; removals and renames show in the next snapshot.
  function watchFileSystem() {
    function wrap(name, pathOf) {
      var original = FS[name];
      FS[name] = function () {
        var result = original.apply(this, arguments);
        try { saves.touched(pathOf.apply(null, arguments)); } catch (e) { /* not ours */ }
        return result;
      };
    }
    wrap('write', function (stream) { return stream.path; });
    wrap('ftruncate', function (fd) { return FS.getStream(fd).path; });
    wrap('truncate', function (path) { return typeof path === 'string' ? PATH_FS.resolve(path) : FS.getPath(path); });
    wrap('unlink', function (path) { saves.soon(); return PATH_FS.resolve(path); });
    wrap('rename', function (from, to) { saves.soon(); return PATH_FS.resolve(to); });
    wrap('open', function (path, flags) {
      // Created or emptied on open (flags may be a string from the runtime's own callers).
      if (typeof flags === 'number' && (flags & (64 | 512))) return typeof path === 'string' ? PATH_FS.resolve(path) : '';
      return '';
    });
  }

  // The page is leaving the screen (a phone's home button, a closed tab): store at once.
  function persistNow() { if (saves.dirty) saves.persist(); }
  document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'hidden') persistNow(); });
  window.addEventListener('pagehide', persistNow);

  // ---- out of sight: hidden, or held upright under the turn notice ----
  // A hidden page runs no frames while the audio callback would play on, so the sound stops here
  // and now; the game pauses a level as its pause button does and runs no frames until it is
  // back in sight, where it waits for the player.
  var upright = window.matchMedia ? window.matchMedia('(orientation: portrait)') : { matches: false };
  var presence = { away: false, soundWasOn: false, started: false };
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function checkPresence() {
    var away = document.visibilityState === 'hidden' || upright.matches;
    if (away === presence.away || !presence.started) return;
    presence.away = away;
    var audio = audioContext();
    if (away) {
      presence.soundWasOn = !!audio && audio.state === 'running';
      if (audio && audio.state === 'running') audio.suspend();
    } else if (audio && presence.soundWasOn && audio.state !== 'running') {
      audio.resume();
    }
    Module._citydrive_absent(away ? 1 : 0);
    keepAwake();
  }
  Module.presence = presence;
  document.addEventListener('visibilitychange', checkPresence);
  if (upright.addEventListener) upright.addEventListener('change', checkPresence);
  else if (upright.addListener) upright.addListener(checkPresence);
  window.addEventListener('resize', checkPresence);

  // ---- first tap: sound may start (browsers allow it only after a gesture), full screen on phones ----
  var coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  function firstTap() {
    window.removeEventListener('touchend', firstTap, true);
    window.removeEventListener('mousedown', firstTap, true);
    window.removeEventListener('keydown', firstTap, true);
    var audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state === 'suspended') audio.resume();
    // iOS asks the player before a page may read the motion sensor, and only from a tap.
    if (window.DeviceMotionEvent && typeof DeviceMotionEvent.requestPermission === 'function')
      DeviceMotionEvent.requestPermission().catch(function () { /* tilt steering stays off */ });
    if (coarse && document.fullscreenEnabled && !document.fullscreenElement) {
      document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(function () {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      }).catch(function () { /* the page stays as it is */ });
    }
  }
  // ---- tilt: the motion sensor's gravity along the screen's left-right, for tilt steering ----
  // The events give the device's own axes; which of them runs across the screen depends on how
  // the phone is turned. Android reports the push against gravity, iOS the pull: iOS flips.
  var flips = /iP(hone|ad|od)/.test(navigator.userAgent) ||
    (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  window.addEventListener('devicemotion', function (e) {
    var g = e.accelerationIncludingGravity;
    if (!g || typeof g.x !== 'number' || typeof g.y !== 'number') return;
    var angle = screen.orientation ? screen.orientation.angle : (window.orientation || 0);
    angle = ((angle % 360) + 360) % 360;
    var across = angle === 90 ? g.y : angle === 180 ? g.x : angle === 270 ? -g.y : -g.x;
    Module.tiltReading = flips ? -across : across;
  });
  window.addEventListener('touchend', firstTap, true);
  window.addEventListener('mousedown', firstTap, true);
  window.addEventListener('keydown', firstTap, true);
  // Double-tap zoom and pinch zoom stay off even where the viewport setting is ignored.
  document.addEventListener('gesturestart', function (e) { e.preventDefault(); });
  document.addEventListener('dblclick', function (e) { e.preventDefault(); }, { passive: false });

  // ---- text entry: the hidden field opens the phone's keyboard for the game's text fields ----
  var field = document.getElementById('text');
  // The text being typed sits at the top of what the keyboard leaves in view (the visual
  // viewport), where a sideways phone's keyboard does not cover it.
  function placeField() {
    if (!field.classList.contains('typing')) return;
    var vv = window.visualViewport;
    field.style.top = ((vv ? vv.offsetTop : 0) + 8) + 'px';
  }
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', placeField);
    visualViewport.addEventListener('scroll', placeField);
  }
  var text = { active: false, value: '', done: 0, changed: false };
  field.addEventListener('input', function () { text.value = field.value; text.changed = true; });
  function keys(e) {
    e.stopPropagation();  // the game reads the field's text, not these keys
    if (e.type !== 'keydown') return;
    if (e.key === 'Enter') { text.done = 1; field.blur(); }
    else if (e.key === 'Escape') { text.done = -1; field.blur(); }
  }
  ['keydown', 'keyup', 'keypress'].forEach(function (t) { field.addEventListener(t, keys); });
  field.addEventListener('blur', function () {
    if (text.active && !text.done) text.done = 1;
    field.classList.remove('typing');
  });
  // A phone opens its keyboard only for a focus inside a tap: the tap that chose the field.
  window.addEventListener('touchend', function () { if (text.active && document.activeElement !== field) field.focus(); });

  Module.textEntry = {
    begin: function (value, limit) {
      text.active = true;
      text.done = 0;
      text.changed = false;
      field.maxLength = limit > 0 ? limit : 524288;
      field.value = text.value = value;
      field.classList.add('typing');
      placeField();
      field.focus();
    },
    end: function () {
      text.active = false;
      field.classList.remove('typing');
      if (document.activeElement === field) field.blur();
    },
    // What happened since the last call: {changed, value, done} (done 1 confirmed, -1 cancelled).
    poll: function () {
      var r = { changed: text.changed, value: text.value, done: text.done };
      text.changed = false;
      if (text.done) { text.active = false; text.done = 0; }
      return r;
    },
  };

  // ---- the phone's safe area: CSS insets of the notch, corners and home indicator ----
  var safeProbe = document.getElementById('safe');
  Module.safeArea = [0, 0, 0, 0];
  function readSafeArea() {
    if (!safeProbe) return;
    var s = getComputedStyle(safeProbe);
    Module.safeArea = [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft].map(function (v) {
      var n = parseFloat(v);
      return isFinite(n) && n > 0 ? n : 0;
    });
  }
  readSafeArea();
  window.addEventListener('resize', readSafeArea);
  window.addEventListener('orientationchange', readSafeArea);
  Module.readSafeArea = readSafeArea;

  // ---- awake while driving: the screen stays on; menus and a hidden page let it sleep ----
  var awake = { wanted: false, lock: null, asking: false };
  function keepAwake() {
    var want = awake.wanted && document.visibilityState === 'visible' && !presence.away;
    if (want && !awake.lock && !awake.asking && navigator.wakeLock) {
      awake.asking = true;
      navigator.wakeLock.request('screen').then(function (lock) {
        awake.asking = false;
        awake.lock = lock;
        lock.addEventListener('release', function () { if (awake.lock === lock) awake.lock = null; });
        if (!awake.wanted) keepAwake();
      }, function () { awake.asking = false; });
    } else if (!want && awake.lock) {
      var lock = awake.lock;
      awake.lock = null;
      lock.release().catch(function () {});
    }
  }
  document.addEventListener('visibilitychange', keepAwake);
  Module.awake = awake;
  // The game says whether a car is being driven (each change) and when to buzz.
  Module.pageDriving = function (driving) { awake.wanted = !!driving; keepAwake(); };
  Module.vibrate = function (ms) {
    if (navigator.vibrate && document.visibilityState === 'visible') navigator.vibrate(ms);
  };

  // The game's language, chosen in its Settings: the page's own texts follow it.
  Module.pageLanguage = function (code) { pageTexts.follow(code); };

  // ---- installed and offline: the service worker keeps the files, by their content ----
  // A newer build is fetched in the background; the game tells the player once a level is over.
  Module.updateReady = false;
  if ('serviceWorker' in navigator && window.isSecureContext) {
    // The new worker takes this page over once it has the new build (it may have started before
    // this script ran, so its install is not always seen).
    var startedUnder = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (startedUnder) Module.updateReady = true;
    });
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').then(function (reg) {
        function watch(worker) {
          if (!worker) return;
          worker.addEventListener('statechange', function () {
            // An update, not the first install: a page was already under a worker.
            if (worker.state === 'activated' && hadController) Module.updateReady = true;
          });
        }
        var hadController = !!navigator.serviceWorker.controller;
        watch(reg.installing);
        reg.addEventListener('updatefound', function () { watch(reg.installing); });
      }).catch(function (e) { console.log('citydrive: works online only (' + e + ')'); });
    });
  }

  // ---- one tab per save: a second tab waits, says so, and writes nothing ----
  function holdTheSave(start) {
    if (!navigator.locks || !navigator.locks.request) return start();
    var told = false;
    navigator.locks.request('citydrive-save', { ifAvailable: true }, function (lock) {
      if (lock) { start(); return new Promise(function () {}); }
      told = true;
      document.getElementById('elsewhere').style.display = 'flex';
      console.log('citydrive: the game is open in another tab');
      // Once that tab closes this one plays.
      return navigator.locks.request('citydrive-save', function () {
        document.getElementById('elsewhere').style.display = 'none';
        start();
        return new Promise(function () {});
      });
    }).catch(function () { if (!told) start(); });
  }

  // ---- the runtime ----
  Module.arguments = ['--data-dir', SAVE_DIR];
  Module.canvas = document.getElementById('canvas');
  Module.maxPixelRatio = 1.5;
  Module.print = function (t) { console.log(t); };
  Module.printErr = function (t) { console.warn(t); };
  Module.saves = saves;
  // ---- loading progress: the bytes received of the program and of the data together ----
  // (the build lists each file's size in files.json); the bar is full only once the game runs.
  var load = { wasm: 0, wasmTotal: 0, data: 0, dataTotal: 0 };
  function showProgress() {
    var total = load.wasmTotal + load.dataTotal;
    if (total <= 0) return;
    var got = Math.min(total, load.wasm + load.data);
    bar.style.width = Math.round(95 * got / total) + '%';
    say(pageTexts.say('Loading… {n} of {n} MB', { numbers: [(got / 1048576).toFixed(1), (total / 1048576).toFixed(1)] }));
  }
  Module.loadProgress = load;
  var sizes = fetch('files.json', { cache: 'no-cache' }).then(function (r) { return r.ok ? r.json() : null; })
    .catch(function () { return null; });
  Module.instantiateWasm = function (imports, receive) {
    function fallback(response) {
      return response.arrayBuffer().then(function (b) { return WebAssembly.instantiate(b, imports); });
    }
    sizes.then(function (list) {
      var f = list && list.files && list.files['index.wasm'];
      load.wasmTotal = f ? f.size : 0;
      if (list && list.files && list.files['index.data'] && !load.dataTotal) load.dataTotal = list.files['index.data'].size;
      return fetch('index.wasm');
    }).then(function (response) {
      if (!response.ok) throw new Error('index.wasm: ' + response.status);
      if (!response.body || !window.ReadableStream || !WebAssembly.instantiateStreaming) return fallback(response);
      var reader = response.body.getReader();
      var counted = new ReadableStream({
        pull: function (c) {
          return reader.read().then(function (r) {
            if (r.done) return c.close();
            load.wasm += r.value.length;
            showProgress();
            c.enqueue(r.value);
          });
        },
      });
      return WebAssembly.instantiateStreaming(new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
    }).then(function (out) {
      receive(out.instance, out.module);
    }).catch(function (e) {
      say(pageTexts.say('The game could not load ({detail}). Reload the page to try again.', { detail: String(e) }));
    });
    return {};
  };
  Module.setStatus = function (t) {
    // "Downloading data... (12345/67890)" while the data file comes in.
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(t);
    if (m && +m[2] > 0) {
      load.data = +m[1];
      load.dataTotal = +m[2];
      return showProgress();
    }
    say(/^Downloading/.test(t) ? pageTexts.say('Loading…') : pageTexts.say('Starting…'));
  };
  // After the data file's own step (the file packager's code runs first and queues it).
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(SAVE_DIR);
    addRunDependency('saves');
    holdTheSave(function () {
      saves.open(function () {
        watchFileSystem();
        removeRunDependency('saves');
      });
    });
  });
  Module.onRuntimeInitialized = function () {
    presence.started = true;
    setTimeout(checkPresence, 0);  // opened upright, or in a tab behind
    bar.style.width = '100%';
    setTimeout(function () { loading.style.display = 'none'; }, 50);
  };
  Module.onAbort = function (what) {
    loading.style.display = 'flex';
    say(pageTexts.say('The game stopped ({detail}). Reload the page to play again.', { detail: String(what) }));
  };
  if (typeof WebGL2RenderingContext === 'undefined') {
    say(pageTexts.say('This browser has no WebGL {n}, which the game needs.', { numbers: [2] }));
  }
})();
