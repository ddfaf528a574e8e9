// What crawlers, screen readers and keyboards meet on the site: every page's own title,
// description, language and addresses; the page-not-found answer; robots.txt, the sitemap and
// the feed's old blog addresses; no untranslated "??key??" anywhere, with scripts on or off;
// and no serious or critical accessibility fault (axe) on the pages and in the open dialogs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';

const running = serverAndBrowserForTests();

const languages = [
  { prefix: '/', lang: 'en', bundle: 'approot/orvanta.xml' },
  { prefix: '/th/', lang: 'th', bundle: 'approot/orvanta_th.xml' },
];

// The welcome post's permanent link, as the sitemap lists it.
async function permalink() {
  const map = await (await fetch(running.server.url + '/sitemap.xml')).text();
  const match = map.match(/<loc>[^<]*?(\/blog\/\d{4}\/\d\d\/\d\d\/[^<]+)<\/loc>/);
  assert.ok(match, map);
  return match[1];
}

// A page as a visitor with scripts sees it once the page and its zero-delay timers are done.
async function settled(page, path) {
  const answer = await page.goto(running.server.url + path);
  await page.waitForLoadState('networkidle');
  return answer;
}

async function seriousViolations(page) {
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('every page names itself in its language and links its other-language and canonical addresses', async () => {
  const post = await permalink();
  const page = await openPage(running.browser);
  for (const { prefix, lang, bundle } of languages) {
    for (const [name, path] of [['overview', ''], ['blog', 'blog/'], ['expertise', 'expertise'], ['contact', 'contact']]) {
      await settled(page, prefix + path);
      assert.equal(await page.title(), message(bundle, `page-title.${name}`), prefix + path);
      assert.equal(await page.getAttribute('html', 'lang'), lang);
      assert.equal(await page.getAttribute('meta[name="description"]', 'content'),
        message(bundle, `page-description.${name}`));
      assert.equal(await page.getAttribute('link[rel="canonical"]', 'href'), running.server.url + prefix + path);
      assert.equal(await page.getAttribute('link[rel="alternate"][hreflang="en"]', 'href'), running.server.url + '/' + path);
      assert.equal(await page.getAttribute('link[rel="alternate"][hreflang="th"]', 'href'), running.server.url + '/th/' + path);
    }
    await settled(page, prefix.slice(0, -1) + post);
    assert.equal(await page.title(), message(bundle, 'page-title.post').replace('{1}', 'Welcome!'));
  }

  // Switching the language in the page (the switch leads to the overview): the title and
  // <html lang> follow.
  await settled(page, '/expertise');
  await page.click('#top_languages a:has-text("Thai")');
  await page.waitForFunction(() => document.documentElement.lang === 'th');
  assert.equal(await page.title(), message('approot/orvanta_th.xml', 'page-title.overview'));
  await page.click('#top_languages a:has-text("English")');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.deepEqual(page.problems, []);
});

test('an unknown address answers 404 with the page-not-found view, in its language, menu included', async () => {
  const page = await openPage(running.browser);
  for (const { prefix, bundle } of languages) {
    for (const path of ['no-such-page', 'expertise/more', 'overview']) {
      const answer = await settled(page, prefix + path);
      assert.equal(answer.status(), 404, prefix + path);
      assert.equal(await page.title(), message(bundle, 'page-title.not-found'));
      assert.ok(await page.locator('.home-not-found h1').isVisible());
      assert.ok(await page.locator(`.navbar-nav a:has-text("${message(bundle, 'contact')}")`).isVisible());
    }
  }
  // The blog's own addresses that name no post, period or author say so the same way.
  for (const path of ['/blog/2020/01/01/no-such-post', '/blog/2020/13', '/th/blog/author/nobody']) {
    const answer = await settled(page, path);
    assert.equal(answer.status(), 404, path);
    assert.ok(await page.locator('.blog-message').isVisible(), path);
  }
  // The menu leads on from there, in the same page.
  await settled(page, '/no-such-page');
  await page.click(`.navbar-nav a:has-text("${message('approot/orvanta.xml', 'contact')}")`);
  await page.waitForFunction(() => !document.querySelector('.home-not-found')?.offsetParent);
  assert.equal(await page.title(), message('approot/orvanta.xml', 'page-title.contact'));
  assert.equal((await fetch(running.server.url + '/blog/')).status, 200);
});

test('robots.txt names the sitemap; the sitemap lists both languages; old blog addresses move', async () => {
  const robots = await fetch(running.server.url + '/robots.txt');
  assert.equal(robots.status, 200);
  assert.match(await robots.text(), new RegExp(`^User-agent: \\*$[\\s\\S]*^Sitemap: ${running.server.url}/sitemap.xml$`, 'm'));

  const map = await (await fetch(running.server.url + '/sitemap.xml')).text();
  const post = await permalink();
  for (const path of ['/', '/blog/', '/expertise', '/contact', '/th/', '/th/blog/', '/th/expertise', '/th/contact', post, '/th' + post])
    assert.ok(map.includes(`<loc>${running.server.url}${path}</loc>`), path);

  const cases = [
    ['/wt/blog', '/blog/'],
    ['/wt/blog/', '/blog/'],
    ['/wt/blog' + post.slice('/blog'.length), post],
    ['/wt/blog/all?x=1', '/blog/all?x=1'],
  ];
  for (const [from, to] of cases) {
    const answer = await fetch(running.server.url + from, { redirect: 'manual' });
    assert.equal(answer.status, 301, from);
    assert.equal(answer.headers.get('location'), to, from);
  }
  const feed = await fetch(running.server.url + '/wt/blog/feed/', { redirect: 'manual' });
  assert.equal(feed.status, 200);
  assert.match(await feed.text(), /<link>[^<]*\/wt\/blog<\/link>/);
});

test('no page shows an untranslated ??key??, with scripts on or off', async () => {
  const post = await permalink();
  const paths = ['', 'blog/', 'blog/all', post.slice(1), 'expertise', 'contact', 'no-such-page'];
  for (const javaScriptEnabled of [true, false]) {
    const context = await running.browser.newContext({ javaScriptEnabled });
    const page = await context.newPage();
    for (const { prefix } of languages) {
      for (const path of paths) {
        await page.goto(running.server.url + prefix + path);
        if (javaScriptEnabled)
          await page.waitForLoadState('networkidle');
        const text = await page.evaluate(() => document.body.innerText + document.title);
        assert.doesNotMatch(text, /\?\?[\w.-]+\?\?/, `${prefix + path}, scripts ${javaScriptEnabled ? 'on' : 'off'}`);
      }
    }
    // Without scripts the demonstrations' places hold real text.
    await page.goto(running.server.url + '/expertise');
    if (!javaScriptEnabled)
      assert.ok((await page.textContent('.demo-chart')).includes(message('approot/orvanta.xml', 'home.demo-waiting.matlab')));
    await context.close();
  }
});

test('axe finds no serious or critical fault on the pages', async () => {
  const post = await permalink();
  const page = await openPage(running.browser);
  for (const path of ['/', '/th/', '/blog/', post, '/expertise', '/contact', '/no-such-page']) {
    await settled(page, path);
    assert.deepEqual(await seriousViolations(page), [], path);
  }
});

test('dialogs take the focus, let it go when closed and pass axe', async () => {
  const page = await openPage(running.browser);
  await settled(page, '/blog/');
  await page.click('.blog-status .link:has-text("Register")');
  const dialog = page.locator('[role="dialog"]:visible');
  await dialog.waitFor();
  await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]'));
  assert.deepEqual(await seriousViolations(page), []);
  const name = await dialog.getAttribute('aria-labelledby');
  assert.ok((await page.textContent(`[id="${name}"]`)).trim().length > 0, 'the dialog is named by its title');

  // Closed, it lets the focus go.
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'hidden' });
  assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') ?? null), null);
});

test('the open chat box passes axe', async () => {
  const page = await openPage(running.browser);
  await settled(page, '/blog/');
  await page.click('#chat .chat-bar');
  await page.waitForSelector('#chat textarea');
  assert.deepEqual(await seriousViolations(page), []);
});
