// Accounts as a visitor sees them on the blog page: registering, logging out and in,
// staying logged in by the remember-me cookie in a new page, changing the password, and the
// wait after wrong passwords. The server runs on a fresh database whose administrator
// password the harness sets in its configuration (which the blog needs to create its
// database).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const firstPassword = 'amber meadow violin sunrise';
const secondPassword = 'copper forest lantern tide';

const running = serverAndBrowserForTests();

// The blog's status bar: the logged-in view names the user; logged out, the login link shows.
async function loggedInAs(page, name) {
  await page.waitForFunction((n) => {
    const view = document.querySelector('.Wt-auth-logged-in');
    return view ? view.textContent.includes(n) : n === 'nobody';
  }, name);
}

// Problems of this page's own doing (the chat box is another application).
function ownProblems(page) {
  return page.problems.filter((p) => !p.includes('/chat.js'));
}

test('register, log out, log in remembered, come back, change the password', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog');
  await loggedInAs(page, 'nobody');

  await page.click('.blog-status .link:has-text("Register")');
  const registration = page.locator('.Wt-auth-registration-form');
  await registration.getByLabel('User name').fill('  dora ');
  await registration.getByLabel('New password').fill(firstPassword);
  await registration.getByLabel('Repeat the password').fill(firstPassword);
  await registration.locator('button:has-text("Register")').click();
  await loggedInAs(page, 'dora');
  await registration.waitFor({ state: 'hidden' });

  await page.click('.link:has-text("Log out")');
  await loggedInAs(page, 'nobody');

  await logInToBlog(page, 'dora', firstPassword, { rememberMe: true });
  await loggedInAs(page, 'dora');
  const cookie = (await page.context().cookies()).find((c) => c.name === 'bloglogin');
  assert.ok(cookie, 'the remember-me cookie is set');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Lax');
  assert.ok(cookie.expires > Date.now() / 1000 + 13 * 24 * 3600);

  // A new page of the same browser is logged in from its first answer on.
  const again = await page.context().newPage();
  const first = await (await again.goto(running.server.url + '/blog')).text();
  assert.match(first, /class="Wt-auth-logged-in"><span[^>]*>dora<\/span>/);

  await again.click('.blog-status .link:has-text("Change password")');
  const update = again.locator('.Wt-auth-update-password-form');
  await update.getByLabel('Current password').fill(firstPassword);
  await update.getByLabel('New password').fill(secondPassword);
  await update.getByLabel('Repeat the password').fill(secondPassword);
  await update.locator('button:has-text("Change password")').click();
  await update.waitFor({ state: 'hidden' });

  await again.click('.link:has-text("Log out")');
  await loggedInAs(again, 'nobody');
  await logInToBlog(again, 'dora', firstPassword, { waitForLogin: false });
  await again.waitForFunction(() =>
    document.querySelector('.Wt-auth-status').textContent === 'Wrong user name or password.');
  await logInToBlog(again, 'dora', secondPassword);
  await loggedInAs(again, 'dora');

  assert.deepEqual(ownProblems(page), []);
  await page.close();
  await again.close();
});

test('wrong passwords are refused with a message, then with the wait', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog');
  for (let attempt = 1; attempt <= 5; ++attempt) {
    if (attempt > 1) // the form, hidden at first, exists once shown
      await page.evaluate(() => { document.querySelector('.Wt-auth-status').textContent = ''; });
    await logInToBlog(page, 'admin', `wrong password ${attempt}`, { waitForLogin: false });
    await page.waitForFunction(() => document.querySelector('.Wt-auth-status').textContent !== '');
    if (attempt === 1)
      assert.equal(await page.textContent('.Wt-auth-status'), 'Wrong user name or password.');
  }
  assert.match(await page.textContent('.Wt-auth-status'), /wait \d+ seconds/i);
  await loggedInAs(page, 'nobody');
  assert.doesNotMatch(running.server.output.join(''), new RegExp(running.server.adminPassword));
  assert.deepEqual(ownProblems(page), []);
  await page.close();
});

// Registers `name` (with `firstPassword`) in a browser of its own, closed after.
async function registered(name) {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog');
  await page.click('.blog-status .link:has-text("Register")');
  const registration = page.locator('.Wt-auth-registration-form');
  await registration.getByLabel('User name').fill(name);
  await registration.getByLabel('New password').fill(firstPassword);
  await registration.getByLabel('Repeat the password').fill(firstPassword);
  await registration.locator('button:has-text("Register")').click();
  await loggedInAs(page, name);
  await page.context().close();
}

// A browser that is closed and opened again keeps its persistent cookies only.
async function reopenedBrowser(context) {
  const state = await context.storageState();
  state.cookies = state.cookies.filter((c) => c.expires !== -1);
  return running.browser.newContext({ storageState: state });
}

// The Cookie header of a request that carries `cookies`.
function cookieHeader(cookies) {
  return cookies.map((c) => `${c.name}=${c.value}`).join('; ');
}

// Loads the blog in `tab` with its answer held: the request leaves with `cookie` (what the
// browser held when the test took it, whatever the browser gets meanwhile), and its answer
// reaches the browser only when `hand()` is called. Resolves once the server has answered;
// `loaded` is the page's load.
async function heldLoad(tab, cookie) {
  let hand;
  let answer;
  const answered = new Promise((resolve) => { answer = resolve; });
  await tab.route('**/blog', async (route) => {
    const response = await fetch(route.request().url(), { headers: { cookie } });
    // The body arrives decoded: it goes on without the encoding and length it came with.
    const headers = Object.fromEntries([...response.headers]
      .filter(([name]) => !['content-encoding', 'content-length', 'set-cookie'].includes(name)));
    if (response.headers.getSetCookie().length > 0)
      headers['set-cookie'] = response.headers.getSetCookie().join('\n');
    const body = await response.text();
    hand = () => route.fulfill({ status: response.status, headers, body });
    answer();
  });
  const loaded = tab.goto(running.server.url + '/blog');
  await answered;
  return { loaded, hand: () => hand() };
}

test('a login lasts while the browser is open; "Remember me" keeps it after', async () => {
  await registered('emil');

  for (const rememberMe of [false, true]) {
    const page = await openPage(running.browser);
    await page.goto(running.server.url + '/blog');
    await logInToBlog(page, 'emil', firstPassword, { rememberMe });
    await loggedInAs(page, 'emil');
    const cookies = async () => Object.fromEntries(
      (await page.context().cookies()).map((c) => [c.name, c]));
    let jar = await cookies();
    const kept = jar[rememberMe ? 'bloglogin' : 'bloglogin-session'];
    assert.ok(kept, 'the login cookie is set');
    assert.equal(jar[rememberMe ? 'bloglogin-session' : 'bloglogin'], undefined, 'one of the two');
    assert.equal(kept.httpOnly, true);
    assert.equal(kept.sameSite, 'Lax');
    if (rememberMe)
      assert.ok(kept.expires > Date.now() / 1000 + 13 * 24 * 3600);
    else
      assert.equal(kept.expires, -1, 'no expiry: the browser forgets it when it closes');

    // A reload is still logged in, with the token replaced.
    await page.reload();
    await loggedInAs(page, 'emil');
    jar = await cookies();
    assert.notEqual(jar[kept.name].value, kept.value);
    assert.equal(jar[kept.name].expires === -1, !rememberMe, 'the cookie stays of its kind');

    // Logging out forgets both cookies: a reload is logged out.
    await page.click('.link:has-text("Log out")');
    await loggedInAs(page, 'nobody');
    jar = await cookies();
    assert.equal(jar.bloglogin, undefined);
    assert.equal(jar['bloglogin-session'], undefined);
    await page.reload();
    await page.locator('.blog-status .link:has-text("Log in")').waitFor();
    assert.equal(await page.locator('.Wt-auth-logged-in').count(), 0);

    // Closed and opened again, the browser is still logged in only with "Remember me".
    await logInToBlog(page, 'emil', firstPassword, { rememberMe });
    await loggedInAs(page, 'emil');
    const reopened = await reopenedBrowser(page.context());
    const again = await reopened.newPage();
    const first = await (await again.goto(running.server.url + '/blog')).text();
    assert.equal(/class="Wt-auth-logged-in"><span[^>]*>emil<\/span>/.test(first), rememberMe);
    await reopened.close();

    assert.deepEqual(ownProblems(page), []);
    await page.context().close();
  }
});

// Two pages of one browser that load at the same moment both send the token the browser
// holds: the first replaces it and the second arrives with the old one. Here both are asked
// for before either answer reaches the browser, and the second is answered last: the browser
// must still be logged in afterwards.
test('two pages loaded at once leave the browser logged in', async () => {
  await registered('fern');

  for (const rememberMe of [false, true]) {
    const page = await openPage(running.browser);
    await page.goto(running.server.url + '/blog');
    await logInToBlog(page, 'fern', firstPassword, { rememberMe });
    await loggedInAs(page, 'fern');
    const context = page.context();

    const cookie = cookieHeader(await context.cookies());
    const first = await heldLoad(await context.newPage(), cookie);
    const second = await heldLoad(await context.newPage(), cookie);
    await first.hand();
    await first.loaded;
    await second.hand();
    await second.loaded;

    const again = await context.newPage();
    const text = await (await again.goto(running.server.url + '/blog')).text();
    assert.match(text, /class="Wt-auth-logged-in"><span[^>]*>fern<\/span>/,
      `the browser is logged out (rememberMe ${rememberMe})`);
    assert.deepEqual(ownProblems(page), []);
    await context.close();
  }
});

// A browser opened again restores two pages of the blog at once (or opens two links quickly):
// both first requests carry the remember-me token the browser kept, and both pages are logged
// in; the browser stays remembered after.
test('two pages restored at once by a reopened browser are both logged in', async () => {
  await registered('hana');
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog');
  await logInToBlog(page, 'hana', firstPassword, { rememberMe: true });
  const reopened = await reopenedBrowser(page.context());
  await page.context().close();

  const cookies = await reopened.cookies();
  assert.deepEqual(cookies.map((c) => c.name), ['bloglogin'], 'only the remember-me cookie');
  const loads = await Promise.all([await reopened.newPage(), await reopened.newPage()]
    .map((tab) => heldLoad(tab, cookieHeader(cookies))));
  for (const load of loads)
    await load.hand();
  for (const [index, load] of loads.entries()) {
    const text = await (await load.loaded).text();
    assert.match(text, /class="Wt-auth-logged-in"><span[^>]*>hana<\/span>/,
      `page ${index + 1} is logged out`);
  }

  const kept = (await reopened.cookies()).find((c) => c.name === 'bloglogin');
  assert.notEqual(kept?.value, cookies[0].value, 'the token is replaced');
  assert.ok(kept.expires > Date.now() / 1000 + 13 * 24 * 3600, 'the browser stays remembered');
  await reopened.close();
});

test('logging out closes the password dialog, and a change it still sends is refused', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog');
  await page.click('.blog-status .link:has-text("Register")');
  const registration = page.locator('.Wt-auth-registration-form');
  await registration.getByLabel('User name').fill('gale');
  await registration.getByLabel('New password').fill(firstPassword);
  await registration.getByLabel('Repeat the password').fill(firstPassword);
  await registration.locator('button:has-text("Register")').click();
  await loggedInAs(page, 'gale');

  await page.click('.blog-status .link:has-text("Change password")');
  const update = page.locator('.Wt-auth-update-password-form');
  await update.getByLabel('Current password').fill(firstPassword);
  await update.getByLabel('New password').fill(secondPassword);
  await update.getByLabel('Repeat the password').fill(secondPassword);
  const change = update.locator('button:has-text("Change password")');
  const changeId = await change.getAttribute('id');

  // The dialog covers the page, but the status bar's link is still in it: a click on it
  // (from the keyboard, or a script of the page) logs out all the same.
  await page.locator('.link:has-text("Log out")').dispatchEvent('click');
  await loggedInAs(page, 'nobody');
  await update.waitFor({ state: 'hidden' });

  // The page still holds the form's button: a click on it reaches the server as any event
  // does, and the server, not the page, decides that nobody may change that password now.
  await page.locator(`[id="${changeId}"]`).dispatchEvent('click');
  await logInToBlog(page, 'gale', firstPassword, { waitForLogin: false });
  const outcome = await page.waitForFunction(() => {
    if (document.querySelector('.Wt-auth-logged-in'))
      return 'logged in';
    const status = document.querySelector('.Wt-auth-status');
    return status && status.textContent !== '' ? status.textContent : null;
  });
  assert.equal(await outcome.jsonValue(), 'logged in', 'the first password still logs in');

  assert.deepEqual(ownProblems(page), []);
  await page.close();
});
