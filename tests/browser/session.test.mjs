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
