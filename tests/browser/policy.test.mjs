// The pages' Content-Security-Policy in a real browser: no page of the site, in either language,
// breaks it while the chat box is open, a dialog is open and the demonstrations run; and a
// script written into a post body (which stays unfiltered HTML) does not run, whether the post
// comes with the page or arrives later in an update.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPage, message } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser({ webgl: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// What the page reports of a violation, and the browser's own console line about it.
const isViolation = (problem) => /policy violation|Content Security Policy/.test(problem);
const violations = (page) => page.problems.filter((p) => p.startsWith('console: policy violation'));
const menuLink = (page, href) => page.locator(`ul.navbar-nav a[href="${href}"]`);

async function show(page, href) {
  await menuLink(page, href).click();
  await page.waitForFunction((want) => window.location.pathname === want, href);
}

// The nonce of the page's policy, checked against the boot script that must carry it.
function policyNonce(response) {
  const policy = response.headers()['content-security-policy'] ?? '';
  const nonce = policy.match(/script-src 'self' 'nonce-([A-Za-z0-9]+)'/)?.[1];
  assert.ok(nonce, `the page has a policy with a nonce: ${policy}`);
  assert.doesNotMatch(policy, /'unsafe-eval'|script-src[^;]*'unsafe-inline'/);
  assert.match(policy, /frame-ancestors 'self'/);
  return nonce;
}

const languages = [
  { prefix: '/', bundle: '' },
  { prefix: '/th/', bundle: '_th' },
];

for (const { prefix, bundle } of languages) {
  test(`every page under ${prefix} keeps to the policy with the chat, a dialog and the demonstrations`, async () => {
    const page = await openPage(browser);
    const vendor = [];
    page.on('request', (request) => {
      if (!new URL(request.url()).hostname.startsWith('127.'))
        vendor.push(request.url());
    });
    policyNonce(await page.goto(server.url + prefix));

    // The blog page brings the chat box, which then stays open over every page.
    await show(page, `${prefix}blog`);
    await page.click('#chat .chat-bar');
    await page.waitForFunction(() => document.getElementById('chat').classList.contains('chat-maximized'));

    await show(page, `${prefix}expertise`);
    // The demonstrations start when the visitor scrolls to them.
    await page.evaluate(() => document.querySelector('.demo-chart').scrollIntoView());
    await page.waitForFunction(() => document.getElementById('status'), null, { polling: 100 });
    await page.evaluate(() => document.querySelector('.demo-ocean').scrollIntoView());
    await page.waitForFunction(() => document.getElementById('status')?.textContent === 'Running',
      null, { polling: 100 });
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.wt-chart3d canvas'))
      .some((canvas) => canvas.width > 0), null, { polling: 100 });

    // Without a key the map asks nothing of the vendor (whose host the policy does not allow).
    await show(page, `${prefix}contact`);
    await page.locator('.wt-map-unavailable').waitFor();
    assert.deepEqual(vendor, []);

    await show(page, `${prefix}blog`);
    const register = message(`toolkit/resources/authwidgets${bundle}.xml`, 'Wt.Auth.register');
    await page.click(`.blog-status-account .link:text-is("${register}")`);
    await page.locator('.Wt-auth-registration-form').waitFor({ state: 'visible' });
    // A round trip to the server once the dialog shows: its scripts have all run.
    await page.locator('.Wt-auth-registration-form input').first().fill('x');
    await page.waitForTimeout(0);

    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('a script in a post body does not run, in the page or in an update', async () => {
  const author = await openPage(browser);
  await author.goto(server.url + '/blog/');
  await logInToBlog(author, 'admin', server.adminPassword);
  await author.click('.link:text-is("Author panel")');
  await author.click('button:has-text("Write a new post")');
  const editor = author.locator('.blog-post-edit');
  await editor.locator('input').fill('Scripted post');
  await editor.locator('textarea').first().fill('<p>A post that tries scripts.</p>'
    + '<script>window.ranFromPost = "script";</script>'
    + '<img class="scripted" src="data:,broken" onerror="window.ranFromPost = \'handler\'" />');
  await editor.locator('button:has-text("Save")').click();
  const draft = author.locator('.blog-author-drafts .blog-post-brief');
  await draft.locator('button:has-text("Publish")').click();
  // Published, the post leaves the drafts.
  await draft.waitFor({ state: 'detached' });

  const post = (page) => page.locator('.blog-post:not(.blog-post-brief)',
    { has: page.locator('.blog-post-title:text-is("Scripted post")') });
  const inPage = await openPage(browser);
  await inPage.goto(server.url + '/blog/');
  const inUpdate = await openPage(browser);
  await inUpdate.goto(server.url + '/');
  await show(inUpdate, '/blog');

  for (const page of [inPage, inUpdate]) {
    await post(page).locator('img.scripted').waitFor({ state: 'attached' });
    // The broken image has failed to load (its handler would have run by then).
    await page.waitForFunction(() => document.querySelector('img.scripted').complete);
    assert.match(await post(page).textContent(), /A post that tries scripts\./);
    assert.equal(await post(page).locator('img.scripted').getAttribute('onerror'),
      "window.ranFromPost = 'handler'", 'the body is not filtered');
    assert.equal(await page.evaluate(() => window.ranFromPost), undefined);
    assert.deepEqual(page.problems.filter((p) => !isViolation(p)), []);
    assert.ok(violations(page).every((v) => /script-src-(elem|attr) blocked inline/.test(v)),
      violations(page).join('\n'));
  }
  // With the page, the policy refuses both; in an update the inserted script is inert and only
  // the handler is refused.
  assert.ok(violations(inPage).some((v) => v.includes('script-src-elem')), violations(inPage).join('\n'));
  assert.ok(violations(inPage).some((v) => v.includes('script-src-attr')), violations(inPage).join('\n'));
  assert.ok(violations(inUpdate).some((v) => v.includes('script-src-attr')), violations(inUpdate).join('\n'));
  for (const page of [author, inPage, inUpdate])
    await page.close();
});
