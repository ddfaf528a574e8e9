// Accounts as a visitor sees them: registering, logging out and in, staying logged in by the
// remember-me cookie in a new page, changing the password, and the wait after wrong ones.
// The page is the blog's login widget served alone by the small site of
// tests/accounts/LoginSite_test.cpp, on a fresh database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { root, launchBrowser, openPage } from './harness.mjs';

const buildDir = process.env.ORVANTA_BUILD_DIR ?? path.join(root, 'build');
const adminPassword = 'Browser-Admin-Secret-7';
const firstPassword = 'amber meadow violin sunrise';
const secondPassword = 'copper forest lantern tide';

let site;
let browser;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function startLoginSite() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvanta-login-'));
  const port = await freePort();
  const output = [];
  const child = spawn(path.join(buildDir, 'tests', 'accounts_tests'),
    ['--gtest_also_run_disabled_tests', '--gtest_filter=LoginSite.DISABLED_Serve'], {
      cwd: folder,
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, LOGIN_SITE_FOLDER: folder, LOGIN_SITE_PORT: String(port),
        LOGIN_SITE_ADMIN_PASSWORD: adminPassword },
    });
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const url = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; ++attempt) {
    if (child.exitCode !== null || attempt === 300)
      throw new Error(`the login site did not start: ${output.join('')}`);
    try {
      await (await fetch(url + '/icons/brelvinlogo.png')).arrayBuffer();
      break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  return {
    url,
    output,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

before(async () => {
  site = await startLoginSite();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

async function loggedInAs(page, name) {
  await page.waitForFunction((n) => document.getElementById('who').textContent === n, name);
}

async function logIn(page, name, password, { rememberMe = false } = {}) {
  await page.fill('input[placeholder="login"]', name);
  await page.fill('input[placeholder="password"]', password);
  await page.getByLabel('Remember me').setChecked(rememberMe);
  await page.click('button:has-text("Log in")');
}

test('register, log out, log in remembered, come back, change the password', async () => {
  const page = await openPage(browser);
  await page.goto(site.url + '/');
  await loggedInAs(page, 'nobody');

  await page.click('#register-link');
  const registration = page.locator('.Wt-auth-registration-form');
  await registration.getByLabel('User name').fill('  dora ');
  await registration.getByLabel('New password').fill(firstPassword);
  await registration.getByLabel('Repeat the password').fill(firstPassword);
  await registration.locator('button:has-text("Register")').click();
  await loggedInAs(page, 'dora');
  await registration.waitFor({ state: 'hidden' });

  await page.click('.link:has-text("Log out")');
  await loggedInAs(page, 'nobody');

  await logIn(page, 'dora', firstPassword, { rememberMe: true });
  await loggedInAs(page, 'dora');
  const cookie = (await page.context().cookies()).find((c) => c.name === 'bloglogin');
  assert.ok(cookie, 'the remember-me cookie is set');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Lax');
  assert.ok(cookie.expires > Date.now() / 1000 + 13 * 24 * 3600);

  // A new page of the same browser is logged in from its first answer on.
  const again = await page.context().newPage();
  const first = await (await again.goto(site.url + '/')).text();
  assert.match(first, /<span id="who">dora<\/span>/);

  await again.click('#profile-link');
  const update = again.locator('.Wt-auth-update-password-form');
  await update.getByLabel('Current password').fill(firstPassword);
  await update.getByLabel('New password').fill(secondPassword);
  await update.getByLabel('Repeat the password').fill(secondPassword);
  await update.locator('button:has-text("Change password")').click();
  await update.waitFor({ state: 'hidden' });

  await again.click('.link:has-text("Log out")');
  await loggedInAs(again, 'nobody');
  await logIn(again, 'dora', firstPassword);
  await again.waitForFunction(() =>
    document.querySelector('.Wt-auth-status').textContent === 'Wrong user name or password.');
  await logIn(again, 'dora', secondPassword);
  await loggedInAs(again, 'dora');

  assert.deepEqual(page.problems, []);
  await page.close();
  await again.close();
});

test('wrong passwords are refused with a message, then with the wait', async () => {
  const page = await openPage(browser);
  await page.goto(site.url + '/');
  for (let attempt = 1; attempt <= 5; ++attempt) {
    await page.evaluate(() => { document.querySelector('.Wt-auth-status').textContent = ''; });
    await logIn(page, 'admin', `wrong password ${attempt}`);
    await page.waitForFunction(() => document.querySelector('.Wt-auth-status').textContent !== '');
    if (attempt === 1)
      assert.equal(await page.textContent('.Wt-auth-status'), 'Wrong user name or password.');
  }
  assert.match(await page.textContent('.Wt-auth-status'), /wait \d+ seconds/i);
  await loggedInAs(page, 'nobody');
  assert.doesNotMatch(site.output.join(''), new RegExp(adminPassword));
  assert.deepEqual(page.problems, []);
  await page.close();
});
