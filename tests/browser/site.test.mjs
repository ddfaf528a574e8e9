// The site in a real browser: internal-path links change the address without loading a page,
// back and forward restore the view, a deep link opens in the right language, and nothing
// reports an error on the way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';

const running = serverAndBrowserForTests();

// The index of the page the stack shows.
async function shownPage(page) {
  return page.evaluate(() => {
    const stack = document.getElementById('main_page');
    return Array.from(stack.children).findIndex((child) => child.style.display !== 'none');
  });
}

// Problems that are not the site's: the embedded chat while its entry point is missing.
function siteProblems(page) {
  return page.problems.filter((p) => !p.includes('/chat.js'));
}

test('a click on an internal-path link changes the address without loading a page', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/');
  assert.equal(await page.title(), message('approot/orvanta.xml', 'page-title.overview'));
  assert.equal(await shownPage(page), 0);
  await page.evaluate(() => { window.stillTheSamePage = true; });

  await page.click('a[href="/contact"]');
  await page.waitForFunction(() => window.location.pathname === '/contact');
  await page.waitForFunction(() => {
    const stack = document.getElementById('main_page');
    return stack.children[3].style.display !== 'none';
  });
  assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  assert.equal(await shownPage(page), 3);
  assert.deepEqual(siteProblems(page), []);
  await page.close();
});

test('back and forward restore the view', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/');
  await page.click('a[href="/expertise"]');
  await page.waitForFunction(() => window.location.pathname === '/expertise');
  await page.click('a[href="/contact"]');
  await page.waitForFunction(() => window.location.pathname === '/contact');

  await page.goBack();
  await page.waitForFunction(() => window.location.pathname === '/expertise');
  await page.waitForFunction(() => document.getElementById('main_page').children[2].style.display !== 'none');
  assert.equal(await shownPage(page), 2);

  await page.goBack();
  await page.waitForFunction(() => document.getElementById('main_page').children[0].style.display !== 'none');
  assert.equal(await shownPage(page), 0);

  await page.goForward();
  await page.waitForFunction(() => document.getElementById('main_page').children[2].style.display !== 'none');
  assert.equal(await shownPage(page), 2);
  assert.deepEqual(siteProblems(page), []);
  await page.close();
});

test('a deep link to /th/ opens in Thai and the switch leads back to English', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/th/');
  const thaiBlog = message('approot/orvanta_th.xml', 'blog');
  const englishBlog = message('approot/orvanta.xml', 'blog');
  assert.equal((await page.textContent('a[href="/th/blog"]')).trim(), thaiBlog);

  await page.click('#top_languages a[href="/"]');
  await page.waitForFunction(() => window.location.pathname === '/');
  await page.waitForFunction(() => !!document.querySelector('a[href="/blog"]'));
  assert.equal((await page.textContent('a[href="/blog"]')).trim(), englishBlog);
  assert.deepEqual(siteProblems(page), []);
  await page.close();
});

test('a deep link to a page shows that page at once, also without scripts', async () => {
  const answer = await fetch(running.server.url + '/th/contact');
  const html = await answer.text();
  assert.equal(answer.status, 200);
  assert.match(html, /href="\/th\/blog"/);

  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/th/contact');
  assert.equal(await shownPage(page), 3);
  assert.deepEqual(siteProblems(page), []);
  await page.close();
});
