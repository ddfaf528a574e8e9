// The files a page names reach the browser with their version in the link, cached for good,
// and text arrives compressed: what the browser applies is what the document root holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serverAndBrowserForTests, openPage, root } from './harness.mjs';

const running = serverAndBrowserForTests();

test('style sheets and scripts are linked with their version and kept for good', async () => {
  const page = await openPage(running.browser);
  const answers = new Map();
  page.on('response', (response) => answers.set(new URL(response.url()).pathname, response));
  await page.goto(running.server.url + '/blog/');
  await page.locator('.blog-post').first().waitFor();

  const links = await page.evaluate(() =>
    [...document.querySelectorAll('link[rel=stylesheet], script[src]')].map((e) => e.getAttribute('href') ?? e.getAttribute('src')));
  // Links to files of the document root (not the runtime's script nor the chat's entry point).
  const isFile = (url) => fs.existsSync(path.join(root, 'docroot', new URL(url, running.server.url + '/').pathname));
  const local = links.filter((url) => !url.includes('://') && isFile(url));
  assert.ok(local.some((url) => url.includes('css/home.css')), links.join(' '));
  for (const url of local) {
    assert.match(url, /\?v=[0-9a-f]{12}$/, url);
    const pathname = new URL(url, running.server.url + '/').pathname;
    const response = answers.get(pathname);
    assert.ok(response, `the browser fetched ${url}`);
    assert.equal(response.status(), 200, url);
    const headers = await response.allHeaders();
    assert.equal(headers['cache-control'], 'public, max-age=31536000, immutable', url);
    assert.match(headers['content-encoding'] ?? '', /^(br|gzip)$/, url);
    // Decoded by the browser, the body is the file itself.
    const onDisk = fs.readFileSync(path.join(root, 'docroot', pathname));
    assert.ok(Buffer.from(await response.body()).equals(onDisk), url);
  }
  // The style sheets applied: Bootstrap's container width is in effect.
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.querySelector('.container') ?? document.body).paddingLeft), '0px');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the runtime arrives compressed, tagged and as its source, and runs', async () => {
  const page = await openPage(running.browser);
  const answers = [];
  page.on('response', (response) => {
    if (/\/wt-runtime\/[0-9a-f]+\/runtime\.js$/.test(new URL(response.url()).pathname)) answers.push(response);
  });
  await page.goto(running.server.url + '/blog/');
  await page.locator('.blog-post').first().waitFor();
  await page.waitForFunction(() => typeof window.Wt?.boot === 'function');

  assert.equal(answers.length, 1);
  const headers = await answers[0].allHeaders();
  assert.equal(headers['content-encoding'], 'br');
  assert.equal(headers.vary, 'Accept-Encoding');
  assert.match(headers.etag ?? '', /^"[0-9a-f]+-br"$/);
  assert.equal(headers['cache-control'], 'public, max-age=31536000, immutable');
  // Decoded by the browser, the body is the runtime's source.
  const source = fs.readFileSync(path.join(root, 'toolkit', 'js', 'runtime.js'));
  assert.ok(Buffer.from(await answers[0].body()).equals(source));
  assert.deepEqual(page.problems, []);
  await page.close();
});
