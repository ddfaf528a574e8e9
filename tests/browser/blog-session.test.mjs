// Logging in on the blog gives the page a new session id: the page goes on working under the
// new id, and the id it had before is refused from then on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();

// The runtime's start-up settings as the page hands them over (session id, event URL).
function bootSettings(html) {
  const call = html.match(/var boot=(\{.*?\});boot\.nonce=/s);
  assert.ok(call, 'the page boots the runtime');
  return JSON.parse(call[1]);
}

async function postEvent(url, session) {
  const answer = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'text/plain;charset=UTF-8', Origin: running.server.url },
    body: JSON.stringify({ type: 'ping', session, ack: 0, values: {} }),
  });
  return { status: answer.status, body: await answer.json() };
}

test('the administrator logging in on the blog changes the session id', async () => {
  const page = await openPage(running.browser);
  const boot = bootSettings(await (await page.goto(running.server.url + '/blog/')).text());
  const eventUrl = new URL(boot.event, running.server.url).href;

  // The ids the page's own session sends its events with (the chat box is another session).
  await page.waitForFunction(() => window.chat && window.chat.wtApp);
  const chatSession = await page.evaluate(() => window.chat.wtApp.session);
  const sent = [];
  page.on('request', (request) => {
    if (request.method() !== 'POST' || request.url() !== eventUrl)
      return;
    const { session } = JSON.parse(request.postData());
    if (session !== chatSession)
      sent.push(session);
  });

  await logInToBlog(page, 'admin', running.server.adminPassword);
  await page.waitForFunction(() => {
    const view = document.querySelector('.Wt-auth-logged-in');
    return view !== null && view.textContent.includes('admin');
  });
  assert.ok(sent.length >= 1 && sent.every((id) => id === boot.session), 'events before the login carry the first id');

  // A click after the login is answered: the password dialog opens.
  const before = sent.length;
  await page.click('.blog-status .link:has-text("Change password")');
  await page.locator('.Wt-auth-update-password-form').waitFor({ state: 'visible' });
  const renewed = sent[sent.length - 1];
  assert.ok(sent.length > before);
  assert.match(renewed, /^[A-Za-z0-9_-]{16,}$/);
  assert.notEqual(renewed, boot.session);

  const refused = await postEvent(eventUrl, boot.session);
  assert.equal(refused.status, 404);
  assert.equal(refused.body.reload, true);
  const accepted = await postEvent(eventUrl, renewed);
  assert.equal(accepted.status, 200);

  assert.deepEqual(page.problems.filter((p) => !p.includes('/chat.js')), []);
  await page.close();
});
