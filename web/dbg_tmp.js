const { chromium, devices } = require('./node_modules/playwright-core');
const { start } = require('/work/wt/phone/web/serve.js');
(async () => {
  const server = await start(process.argv[2], 0);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'] });
  const context = await browser.newContext({ ...devices['Pixel 7 landscape'] });
  const page = await context.newPage();
  page.on('console', m => console.log('console:', m.text()));
  page.on('pageerror', e => console.log('pageerror:', e.stack));
  await page.goto(`http://localhost:${server.address().port}/`);
  await page.waitForTimeout(15000);
  await browser.close(); server.close();
})();
