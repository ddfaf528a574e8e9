// Every page of the site on the real server: opened by a click and by a deep link in both
// languages, the navbar on a phone, and the demonstrations (chart, ocean, map) as they run in
// the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root, startServer, launchBrowser, openPage } from './harness.mjs';

const screenshots = path.join(root, 'test-results');
const mapsApi = 'https://maps.googleapis.com/**';
// The office position the contact page shows, as the site's map example fixes it.
const office = { lat: 13.7246005, lng: 100.5297896 };

let server;
let browser;

before(async () => {
  // With a key the map loads the vendor's script (here a stand-in, or blocked).
  server = await startServer({ properties: { google_api_key: 'test-key' } });
  browser = await launchBrowser();
  fs.mkdirSync(screenshots, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Records, for every child of the page stack, that it was given an opacity transition.
function recordFades() {
  window.fadedPages = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((changes) => {
      for (const { target } of changes) {
        if (target.parentElement?.id === 'main_page' && /opacity/.test(target.style.transition)
            && !window.fadedPages.includes(target.id))
          window.fadedPages.push(target.id);
      }
    }).observe(document.body, { attributes: true, attributeFilter: ['style'], subtree: true });
  });
}

async function open(viewport) {
  const page = await openPage(browser);
  if (viewport)
    await page.setViewportSize(viewport);
  await page.addInitScript(recordFades);
  return page;
}

const menuLink = (page, href) => page.locator(`ul.navbar-nav a[href="${href}"]`);

// The index of the page the stack shows, once exactly one is shown.
async function shownPage(page) {
  await page.waitForFunction(() => Array.from(document.getElementById('main_page').children)
    .filter((child) => child.style.display !== 'none').length === 1);
  return page.evaluate(() => Array.from(document.getElementById('main_page').children)
    .findIndex((child) => child.style.display !== 'none'));
}

async function assertSelected(page, href, index) {
  await page.waitForFunction((want) => window.location.pathname === want, href);
  await page.waitForFunction((want) => {
    const active = document.querySelectorAll('ul.navbar-nav > li.active > a');
    return active.length === 1 && active[0].getAttribute('href') === want;
  }, href);
  assert.equal(await shownPage(page), index, `${href} shows page ${index}`);
}

// The menu label `key` in the site's bundle file `file` of approot/.
function menuLabel(file, key) {
  const xml = fs.readFileSync(path.join(root, 'approot', file), 'utf8');
  const match = xml.match(new RegExp(`<message id="${key}">([^<]*)</message>`));
  assert.ok(match, `${key} in ${file}`);
  return match[1].trim();
}

const menuKeys = ['overview', 'blog', 'expertise', 'contact'];
const languages = [
  { prefix: '/', pages: ['/', '/blog', '/expertise', '/contact'], bundle: 'orvanta.xml', shot: 'overview-en.png' },
  {
    prefix: '/th/', pages: ['/th/', '/th/blog', '/th/expertise', '/th/contact'], bundle: 'orvanta_th.xml',
    shot: 'overview-th.png',
  },
];

for (const { prefix, pages, bundle, shot } of languages) {
  test(`every page under ${prefix} opens by a click and by a deep link`, async () => {
    const page = await open();
    await page.goto(server.url + prefix);
    await assertSelected(page, pages[0], 0);
    await page.screenshot({ path: path.join(screenshots, shot), fullPage: true });

    // Through the menu in both directions, so every page is also shown a second time.
    for (const index of [1, 2, 3, 0, 3, 2, 1]) {
      await menuLink(page, pages[index]).click();
      await assertSelected(page, pages[index], index);
      const shownId = await page.evaluate((i) => document.getElementById('main_page').children[i].id, index);
      await page.waitForFunction((id) => window.fadedPages.includes(id), shownId);
    }
    assert.deepEqual(page.problems, []);
    await page.close();

    for (const [index, href] of pages.entries()) {
      const deep = await open();
      await deep.goto(server.url + href);
      await assertSelected(deep, href, index);
      assert.equal((await deep.textContent('ul.navbar-nav > li.active > a')).trim(),
        menuLabel(bundle, menuKeys[index]), `the menu of ${href} is in its language`);
      assert.deepEqual(deep.problems, [], href);
      await deep.close();
    }
  });
}

test('on a phone the navbar collapses, opens by its toggle and closes after a menu click', async () => {
  const page = await open({ width: 375, height: 740 });
  await page.goto(server.url + '/');
  const collapse = page.locator('.navbar-collapse');
  assert.equal(await collapse.isVisible(), false);
  await page.click('.navbar-toggle');
  await page.waitForFunction(() => document.querySelector('.navbar-collapse').classList.contains('in'));
  await menuLink(page, '/contact').waitFor({ state: 'visible' });

  await menuLink(page, '/contact').click();
  await assertSelected(page, '/contact', 3);
  await collapse.waitFor({ state: 'hidden' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Chart pixels near the colour map's three colours, over every canvas of the chart.
const chartColours = () => {
  const counts = { magenta: 0, cyan: 0, yellow: 0 };
  for (const canvas of document.querySelectorAll('.wt-chart3d canvas')) {
    if (canvas.width === 0 || canvas.height === 0)
      continue;
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const d = context.getImageData(0, 0, copy.width, copy.height).data;
    for (let i = 0; i < d.length; i += 4) {
      const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
      if (r > 140 && g < 90 && b > 140) counts.magenta += 1;
      if (r < 90 && g > 140 && b > 140) counts.cyan += 1;
      if (r > 140 && g > 140 && b < 90) counts.yellow += 1;
    }
  }
  return counts;
};

test('the expertise page draws the surface and runs the ocean, loading its script once', async () => {
  const webglBrowser = await launchBrowser({ webgl: true });
  try {
    const page = await openPage(webglBrowser);
    const oceanScripts = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/webasm/Ocean.js')
        oceanScripts.push(request.url());
    });
    // A phone's screen: the demonstrations are well below the first screenful of text.
    await page.setViewportSize({ width: 412, height: 823 });
    await page.goto(server.url + '/expertise');
    // The demonstrations wait until the visitor scrolls towards them.
    await page.waitForLoadState('networkidle');
    assert.equal(await page.locator('.wt-chart3d').count(), 0, 'no chart before the visitor scrolls to it');
    assert.deepEqual(oceanScripts, [], 'no ocean before the visitor scrolls to it');
    await page.locator('.demo-chart').scrollIntoViewIfNeeded();
    // Polled from here: the page's policy lets no string of the test's run as a script.
    while ((await page.evaluate(chartColours)).cyan <= 100)
      await new Promise((resolve) => setTimeout(resolve, 200));
    // Binding the demonstrations renders the page's template again: find the frame anew.
    await page.evaluate(() => document.querySelector('.demo-ocean').scrollIntoView());
    await page.waitForFunction(() => document.getElementById('status')?.textContent === 'Running',
      null, { polling: 100 });
    const counts = await page.evaluate(chartColours);
    for (const [colour, count] of Object.entries(counts))
      assert.ok(count > 100, `${colour} pixels on the chart: ${count}`);

    await page.setViewportSize({ width: 1280, height: 720 }); // the menu out of its toggle
    await menuLink(page, '/contact').click();
    await assertSelected(page, '/contact', 3);
    await menuLink(page, '/expertise').click();
    await assertSelected(page, '/expertise', 2);
    // A round trip to the server after the second visit: any new require would have come first.
    await menuLink(page, '/').click();
    await assertSelected(page, '/', 0);
    assert.equal(oceanScripts.length, 1, oceanScripts.join(', '));
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    await webglBrowser.close();
  }
});

// A stand-in for the vendor's Maps API: records what the page asks of it, then calls the
// ready callback named in the script's address.
function fakeMapsApi(callback) {
  return `(() => {
    window.mapCalls = { maps: 0, markers: [], infoWindows: [] };
    const latLng = (p) => (typeof p.lat === 'function' ? { lat: p.lat(), lng: p.lng() } : p);
    class LatLng { constructor(lat, lng) { this.la = lat; this.ln = lng; } lat() { return this.la; } lng() { return this.ln; } }
    class Map {
      constructor(element) { window.mapCalls.maps += 1; this.element = element; }
      setCenter() {} setZoom() {} panTo() {}
    }
    class Marker { constructor(o) { window.mapCalls.markers.push({ position: latLng(o.position), onMap: !!o.map }); } }
    class InfoWindow {
      constructor(o) { this.record = { content: o.content, position: latLng(o.position), open: false }; window.mapCalls.infoWindows.push(this.record); }
      open(map) { this.record.open = !!map; }
      close() { this.record.open = false; }
    }
    window.google = { maps: { Map, Marker, InfoWindow, LatLng, MapTypeControlStyle: { DEFAULT: 0, DROPDOWN_MENU: 1, HORIZONTAL_BAR: 2 } } };
    window[${JSON.stringify(callback)}]();
  })();`;
}

test('the contact page puts one marker with an open information window at the office', async () => {
  const page = await openPage(browser);
  await page.route(mapsApi, (route) => {
    const callback = new URL(route.request().url()).searchParams.get('callback');
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: fakeMapsApi(callback) });
  });
  await page.goto(server.url + '/contact');
  await page.waitForFunction(() => window.mapCalls?.infoWindows.some((w) => w.open));
  const calls = await page.evaluate(() => window.mapCalls);
  assert.equal(calls.maps, 1);
  assert.equal(calls.markers.length, 1);
  assert.deepEqual(calls.markers[0], { position: office, onMap: true });
  const open = calls.infoWindows.filter((w) => w.open);
  assert.equal(open.length, 1);
  assert.deepEqual(open[0].position, office);
  assert.match(open[0].content, /<strong>Our Office<\/strong>/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without the Maps API the contact page shows the notice and throws nothing', async () => {
  const page = await openPage(browser);
  await page.goto(server.url + '/contact');
  await page.locator('.wt-map-unavailable').waitFor();
  assert.equal(await page.textContent('.wt-map-unavailable'), 'The map cannot be shown right now.');
  assert.deepEqual(page.problems, []);
  await page.close();
});
