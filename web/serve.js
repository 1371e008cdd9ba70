// Serves the built page on localhost (make web-serve).   usage: node web/serve.js DIR [PORT]
// Binds 127.0.0.1 only. Files go out Brotli-compressed or gzipped where the browser accepts it,
// as a web host would.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.json': 'application/json', '.png': 'image/png', '.ico': 'image/x-icon',
};
const compressed = new Map();  // encoding + path -> {mtime, body}
// A Brotli copy made by the build (FILE.br, newer than FILE) is sent as it is; anything else is
// compressed here once per version of the file.
const encoders = {
  br: (body, file, stat) => {
    try {
      if (fs.statSync(file + '.br').mtimeMs >= stat.mtimeMs) return fs.readFileSync(file + '.br');
    } catch (e) { /* none made */ }
    return zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 5 } });
  },
  gzip: (body) => zlib.gzipSync(body, { level: 9 }),
};

function serve(root, req, res, sent) {
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch (e) {
    res.writeHead(400).end('bad address');
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end('forbidden');
    return;
  }
  fs.stat(file, (err, stat) => {
    if (err || !stat.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    // Revalidated at each use: an unchanged file answers 304 (the service worker's install
    // then costs no second download).
    const etag = `W/"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}"`;
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff', ETag: etag };
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, headers).end();
      return;
    }
    const accepted = req.headers['accept-encoding'] || '';
    const encoding = /\bbr\b/.test(accepted) ? 'br' : /\bgzip\b/.test(accepted) ? 'gzip' : '';
    fs.readFile(file, (err2, body) => {
      if (err2) {
        res.writeHead(500).end('cannot read');
        return;
      }
      if (encoding) {
        let cached = compressed.get(encoding + file);
        if (!cached || cached.mtime !== stat.mtimeMs) {
          cached = { mtime: stat.mtimeMs, body: encoders[encoding](body, file, stat) };
          compressed.set(encoding + file, cached);
        }
        headers['Content-Encoding'] = encoding;
        headers['Vary'] = 'Accept-Encoding';
        body = cached.body;
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      if (req.method !== 'HEAD') sent(body.length);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
}

// Starts serving `dir`; `port` 0 takes a free one. Resolves to the server once it listens;
// its bytesSent counts the response bodies as they went out (gzipped where accepted).
function start(dir, port) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => serve(root, req, res, (n) => { server.bytesSent += n; }));
  server.bytesSent = 0;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { start };

if (require.main === module) {
  const dir = process.argv[2] || 'build-web/app';
  start(dir, Number(process.argv[3] || 8080)).then((server) => {
    console.log(`citydrive: serving ${path.resolve(dir)} on http://localhost:${server.address().port}/`);
  }, (err) => {
    console.error(`citydrive: cannot serve on port ${process.argv[3] || 8080}: ${err.message}`);
    process.exit(1);
  });
}
