// The page keeps its session alive: with a short session time-out, a page left open for
// longer than that still works, without being reloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage } from './harness.mjs';

const timeoutSeconds = 2;
let server;
let browser;

before(async () => {
  server = await startServer({ sessionSettings: `<timeout>${timeoutSeconds}</timeout>` });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('an open page outlives the session time-out through keep-alives', async () => {
  const page = await openPage(browser);
  await page.goto(server.url + '/');
  await page.evaluate(() => { window.stillTheSamePage = true; });
  await page.waitForTimeout(timeoutSeconds * 3000);

  await page.click('a[href="/expertise"]');
  await page.waitForFunction(() => window.location.pathname === '/expertise');
  await page.waitForFunction(() => document.getElementById('main_page').children[2].style.display !== 'none');
  assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  assert.deepEqual(page.problems.filter((p) => !p.includes('/chat.js')), []);
  await page.close();
});

test('a page whose session has expired reloads itself at the next event', async () => {
  const page = await openPage(browser);
  await page.goto(server.url + '/');
  await page.evaluate(() => { window.stillTheSamePage = true; });
  // Keep-alives cannot get through for a while, so the server ends the session.
  let blocking = true;
  await page.route('**/wt-runtime/event', (route) => (blocking ? route.abort() : route.continue()));
  await page.waitForTimeout(timeoutSeconds * 4000);
  blocking = false;

  const reloaded = page.waitForEvent('load');
  await page.click('a[href="/contact"]');
  await reloaded;
  assert.equal(await page.evaluate(() => window.stillTheSamePage), undefined, 'a fresh page');
  await page.waitForFunction(() => !!document.getElementById('main_page'));
  await page.close();
});
