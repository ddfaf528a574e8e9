// The demonstrations in a real browser: the WebAssembly ocean (docroot/webasm/Ocean.js with the
// module built from src/site/ocean) and the WebGL 3D chart renderer (toolkit/js/chart3d.js).
// A small static server on a free loopback port serves the document root, the renderer and the
// test pages in fixtures/demos; every request to another host is refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const docroot = path.join(root, 'docroot');
const fixtures = path.join(root, 'tests/browser/fixtures/demos');
const moduleFile = path.join(docroot, 'webasm/EmscriptenSample.wasm');

const mimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

// URL path -> file; anything outside the served folders is 404.
function fileFor(urlPath) {
  const fixed = {
    '/EmscriptenSample.data': path.join(docroot, 'webasm/EmscriptenSample.data'),
    '/EmscriptenSample.wasm': moduleFile,
    '/chart3d.js': path.join(root, 'toolkit/js/chart3d.js'),
  };
  if (fixed[urlPath]) return fixed[urlPath];
  const [base, rest] = urlPath.startsWith('/fixtures/')
    ? [fixtures, urlPath.slice('/fixtures/'.length)]
    : [docroot, urlPath.slice(1)];
  const file = path.resolve(base, decodeURIComponent(rest));
  return file.startsWith(base + path.sep) ? file : null;
}

let server;
let origin;
let browser;

before(async () => {
  assert.ok(fs.existsSync(moduleFile), `${moduleFile} is missing: build the target ocean_wasm first`);
  server = http.createServer((request, response) => {
    const file = fileFor(new URL(request.url, 'http://127.0.0.1').pathname);
    fs.readFile(file ?? '', (error, body) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': mimeTypes[path.extname(file)] ?? 'application/octet-stream',
        'Content-Length': body.length,
      });
      response.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: fs.existsSync('/usr/bin/chromium') ? '/usr/bin/chromium' : 'chromium',
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
    ],
  });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server.close(resolve));
});

// A page whose requests stay on the test server and whose errors are collected.
// `expectedFailures` are console messages a test provokes on purpose (a refused download).
async function openPage(t, { routes = {}, expectedFailures = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  t.after(() => context.close());
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) return route.abort('blockedbyclient');
    const handler = routes[url.pathname];
    return handler ? handler(route) : route.continue();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    if (expectedFailures && expectedFailures.test(message.text())) return;
    errors.push(`console: ${message.text()}`);
  });
  t.after(() => assert.deepEqual(errors, [], 'the page reported errors'));
  return page;
}

// Polls on a short interval rather than on animation frames, so that waiting does not add
// animation callbacks of its own to the page.
const waitFor = (page, condition) => page.waitForFunction(condition, null, { polling: 50 });

// ---- the ocean ----

const canvasDigest = (selector) =>
  `(() => { const c = document.querySelector('${selector}'); const d = c.getContext('2d')
       .getImageData(0, 0, c.width, c.height).data; let h = 0;
     for (let i = 0; i < d.length; i += 97) h = (h * 31 + d[i]) | 0; return h; })()`;

async function waitForRunningOcean(page) {
  await waitFor(page, () => document.getElementById('status')?.textContent === 'Running');
  assert.equal(await page.isVisible('#spinner'), false, 'the spinner is hidden once running');
  assert.equal(await page.isVisible('#progress'), false, 'the progress bar is hidden once running');
}

async function assertOceanMoves(page) {
  await waitFor(page, `${canvasDigest('#canvas')} !== 0`);
  const first = await page.evaluate(canvasDigest('#canvas'));
  await waitFor(page, `${canvasDigest('#canvas')} !== ${first}`);
  // Sea and sky: the picture is not one flat colour.
  const spread = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const top = d[4 * (10 * c.width + 480) + 2];
    const bottom = d[4 * ((c.height - 10) * c.width + 100) + 2];
    return top - bottom;
  });
  assert.ok(spread > 40, `the sky is lighter than the sea (blue difference ${spread})`);
}

test('the ocean downloads, reports Running and animates its canvas', async (t) => {
  const page = await openPage(t);
  await page.goto(`${origin}/fixtures/ocean.html`);
  await waitForRunningOcean(page);
  await assertOceanMoves(page);
});

test('while the module downloads, the spinner and the progress bar show', async (t) => {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const page = await openPage(t, {
    routes: { '/EmscriptenSample.wasm': (route) => released.then(() => route.continue()) },
  });
  await page.goto(`${origin}/fixtures/ocean.html`);
  await waitFor(page, () => !document.getElementById('progress').hidden);
  assert.equal(await page.textContent('#status'), 'Downloading...');
  assert.equal(await page.isVisible('#spinner'), true);
  release();
  await waitForRunningOcean(page);
});

test('the ocean loader waits for a fragment that arrives after it', async (t) => {
  const page = await openPage(t);
  await page.goto(`${origin}/fixtures/ocean.html?late`);
  await waitFor(page, () => window.orvantaOcean?.status === 'Running');
  await page.evaluate(() => insertFragment());
  await waitForRunningOcean(page);
  await assertOceanMoves(page);
});

test('loading the ocean script twice runs one animation', async (t) => {
  const page = await openPage(t);
  // Count animation callbacks per browser frame: two animations would make two per frame.
  await page.addInitScript(() => {
    const request = window.requestAnimationFrame.bind(window);
    const perFrame = new Map();
    window.animationStats = { frames: 0, mostPerFrame: 0 };
    window.requestAnimationFrame = (callback) =>
      request((time) => {
        const n = (perFrame.get(time) ?? 0) + 1;
        perFrame.set(time, n);
        if (n === 1) window.animationStats.frames += 1;
        window.animationStats.mostPerFrame = Math.max(window.animationStats.mostPerFrame, n);
        callback(time);
      });
  });
  await page.goto(`${origin}/fixtures/ocean.html`);
  await page.addScriptTag({ url: '/webasm/Ocean.js' });
  await waitForRunningOcean(page);
  await waitFor(page, () => window.animationStats.frames >= 20);
  assert.equal(await page.evaluate(() => window.animationStats.mostPerFrame), 1);
});

const moduleBytes = () => fs.readFileSync(moduleFile);
const dataBytes = () => fs.readFileSync(path.join(docroot, 'webasm/EmscriptenSample.data'));
const oceanCases = [
  {
    name: 'a module served without the WebAssembly type still runs',
    routes: {
      '/EmscriptenSample.wasm': (route) =>
        route.fulfill({ status: 200, contentType: 'application/octet-stream', body: moduleBytes() }),
    },
    status: /^Running$/,
  },
  {
    name: 'a missing module is reported',
    routes: { '/EmscriptenSample.wasm': (route) => route.fulfill({ status: 404, body: 'gone' }) },
    status: /could not start: \/EmscriptenSample\.wasm answered 404/,
  },
  {
    name: 'a data file of another kind is reported',
    routes: {
      '/EmscriptenSample.data': (route) =>
        route.fulfill({ status: 200, contentType: 'application/octet-stream', body: Buffer.alloc(256, 7) }),
    },
    status: /could not start: the data file is not an ocean data file/,
  },
  {
    name: 'a cut-off data file is reported',
    routes: {
      '/EmscriptenSample.data': (route) =>
        route.fulfill({ status: 200, contentType: 'application/octet-stream', body: dataBytes().subarray(0, 100) }),
    },
    status: /could not start: the data file has the wrong size/,
  },
  {
    name: 'a module that is not WebAssembly is reported',
    routes: {
      '/EmscriptenSample.wasm': (route) =>
        route.fulfill({ status: 200, contentType: 'application/wasm', body: 'not a module' }),
    },
    status: /could not start: .*WebAssembly/,
  },
];

for (const { name, routes, status } of oceanCases) {
  test(name, async (t) => {
    const page = await openPage(t, { routes, expectedFailures: /Failed to load resource/ });
    await page.goto(`${origin}/fixtures/ocean.html`);
    // A page that never gets past a step says which one, for a failure seen only under load.
    await waitFor(page, () => !/\.\.\.$/.test(document.getElementById('status').textContent))
      .catch(async (error) => {
        throw new Error(`${error.message}; the status still says "${await page.textContent('#status')}"`);
      });
    assert.match(await page.textContent('#status'), status);
    assert.equal(await page.isVisible('#spinner'), false, 'the spinner stops either way');
  });
}

// ---- the 3D chart ----

// Counts of chart pixels near the colour map's colours and the mesh pen's blue, read back from
// the WebGL canvas (the renderer keeps its drawing buffer), plus a digest of the whole picture.
const chartPixels = () => {
  const gl = document.querySelector('#chart');
  const copy = document.createElement('canvas');
  copy.width = gl.width;
  copy.height = gl.height;
  const context = copy.getContext('2d');
  context.drawImage(gl, 0, 0);
  const d = context.getImageData(0, 0, copy.width, copy.height).data;
  const counts = { magenta: 0, cyan: 0, yellow: 0, blue: 0 };
  let digest = 0;
  for (let i = 0; i < d.length; i += 4) {
    const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
    if (r > 140 && g < 90 && b > 140) counts.magenta += 1;
    if (r < 90 && g > 140 && b > 140) counts.cyan += 1;
    if (r > 140 && g > 140 && b < 90) counts.yellow += 1;
    if (r < 60 && g < 60 && b > 180) counts.blue += 1;
    if (i % 44 === 0) digest = (digest * 31 + r + 7 * g + 13 * b) | 0;
  }
  return { counts, digest };
};

const overlayInk = () => {
  const overlay = document.querySelector('.wt-chart3d canvas:not(#chart)');
  const d = overlay.getContext('2d').getImageData(0, 0, overlay.width, overlay.height).data;
  let ink = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i] > 0) ink += 1;
  return ink;
};

async function openChart(t) {
  const page = await openPage(t);
  await page.goto(`${origin}/fixtures/chart.html`);
  await waitFor(page, `(${chartPixels})().counts.cyan > 0`);
  return page;
}

test('the surface chart draws the colour map, the mesh and the labels', async (t) => {
  const page = await openChart(t);
  const { counts } = await page.evaluate(chartPixels);
  for (const [name, count] of Object.entries(counts)) {
    assert.ok(count > 100, `${name} pixels on the chart: ${count}`);
  }
  assert.ok((await page.evaluate(overlayInk)) > 200, 'tick labels and titles are drawn');
  const box = await page.locator('#chart').boundingBox();
  assert.deepEqual([box.width, box.height], [900, 700]);
});

test('dragging turns the chart and the wheel zooms it', async (t) => {
  const page = await openChart(t);
  const before = await page.evaluate(() => window.chart.view());
  let { digest } = await page.evaluate(chartPixels);

  await page.mouse.move(450, 350);
  await page.mouse.down();
  await page.mouse.move(560, 300, { steps: 5 });
  await page.mouse.up();
  await waitFor(page, `(${chartPixels})().digest !== ${digest}`);
  const turned = await page.evaluate(() => window.chart.view());
  assert.ok(turned.yaw > before.yaw && turned.pitch < before.pitch, JSON.stringify(turned));

  ({ digest } = await page.evaluate(chartPixels));
  await page.mouse.wheel(0, -300);
  await waitFor(page, `(${chartPixels})().digest !== ${digest}`);
  assert.ok((await page.evaluate(() => window.chart.view())).zoom > turned.zoom);
});

test('on a touch screen one finger turns the chart and two fingers pinch it', async (t) => {
  const page = await openChart(t);
  const touch = await page.context().newCDPSession(page);
  const send = (type, ...points) =>
    touch.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  const before = await page.evaluate(() => window.chart.view());

  await send('touchStart', [400, 350]);
  await send('touchMove', [430, 350]);
  await send('touchMove', [470, 350]);
  await send('touchEnd');
  await waitFor(page, `window.chart.view().yaw > ${before.yaw}`);

  await send('touchStart', [420, 350], [480, 350]);
  await send('touchMove', [380, 350], [520, 350]);
  await send('touchMove', [340, 350], [560, 350]);
  await send('touchEnd');
  await waitFor(page, `window.chart.view().zoom > ${before.zoom}`);
});

test('a canvas that replaces a chart\'s canvas gets the one chart in its place', async (t) => {
  const page = await openChart(t);
  await page.evaluate(() => {
    const fresh = document.createElement('canvas');
    fresh.id = 'chart';
    document.getElementById('chart').replaceWith(fresh);
    window.chart = Wt3DChart.render(fresh, window.chartConfig);
  });
  await waitFor(page, `(${chartPixels})().counts.cyan > 0`);
  assert.equal(await page.locator('.wt-chart3d').count(), 1);
  assert.equal(await page.locator('.wt-chart3d canvas').count(), 2, 'the chart and its label overlay');
});

test('without WebGL the chart shows a notice instead of throwing', async (t) => {
  const page = await openPage(t);
  await page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
    };
  });
  await page.goto(`${origin}/fixtures/chart.html`);
  assert.match(await page.textContent('.wt-chart3d-notice'), /WebGL/);
  assert.equal(await page.isVisible('#chart'), false);
});

const badConfigurations = [
  { grid: { xs: [0, 1], ys: [0, 1], z: [[0, 1]] }, message: /series\[0\]\.grid\.z has 1 rows, xs has 2/ },
  { grid: { xs: [0, 1], ys: [0, 1], z: [[0, 1], [1]] }, message: /series\[0\]\.grid\.z\[1\] must have one value/ },
  { grid: { xs: [0, 1], ys: [0, 1] }, message: /series\[0\]\.grid needs the arrays xs, ys and z/ },
  {
    grid: { xs: [0, 1], ys: [0, 1], z: [[0, 1], [1, 0]] },
    meshPen: { style: 'wavy' },
    message: /meshPen\.style "wavy" is not one of/,
  },
];

test('a malformed chart configuration throws an error naming the member at fault', async (t) => {
  const page = await openChart(t);
  for (const { message, ...series } of badConfigurations) {
    const thrown = await page.evaluate((s) => {
      const host = document.createElement('div');
      document.body.appendChild(host);
      try {
        Wt3DChart.render(host, { series: [{ type: 'surface', ...s }] });
        return 'nothing thrown';
      } catch (error) {
        return host.childElementCount === 0 ? error.message : 'left elements behind';
      }
    }, series);
    assert.match(thrown, message);
  }
});
