// A hostile visitor of the chat against another visitor's page: a message that poses as a
// widget of the victim's blog session and lies over the whole page, markup in the page that
// copies the victim's ids and the runtime's attributes, and a message nested 14,000 elements
// deep. The victim's administrator session stays logged in and the server keeps answering.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { waitForChatTitle, sendChatMessage } from './chatbox.mjs';

// Messages as long as a request allows, so that the deep message reaches the server's markup
// check instead of stopping at the chat's length limit.
const running = serverAndBrowserForTests({ properties: { 'chat-max-message-length': '1000000' } });

async function loggedInAdministrator() {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await page.click('.blog-status .link:has-text("Log in")');
  await page.fill('input[placeholder="login"]', 'admin');
  await page.fill('input[placeholder="password"]', running.server.adminPassword);
  await page.click('.blog-login button:has-text("Log in")');
  await page.locator('.link:text-is("Log out")').waitFor();
  return page;
}

async function chatVisitor(page) {
  await page.waitForFunction(() => document.querySelector('#chat .chat-bar'));
  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, /^Chat: /);
}

// The ids a guesser would need: the victim's "Log out" element with its click hook, and the
// root of the victim's page.
async function victimIds(page) {
  return page.evaluate(() => {
    const logout = Array.from(document.querySelectorAll('.link'))
      .find((e) => e.textContent === 'Log out').closest('[data-wt-s]');
    return { logout: logout.id, root: document.body.firstElementChild.id };
  });
}

// After the hostile click, an event of the victim's own that shows something: the runtime
// sends events one at a time, so once its answer is shown, any event sent before it has been
// answered too. Then the victim is still logged in.
async function assertStillLoggedIn(page) {
  await page.click('.blog-status .link:has-text("Change password")');
  const form = page.locator('.Wt-auth-update-password-form:visible');
  await form.waitFor();
  assert.match(await page.locator('.Wt-auth-logged-in').textContent(), /admin/);
  await form.locator('button:has-text("Cancel")').click();
  await page.waitForFunction(() => Array.from(document.querySelectorAll('.Wt-auth-update-password-form'))
    .every((e) => e.offsetParent === null));
}

test("one visitor's chat message cannot click inside another visitor's page", async () => {
  const victim = await loggedInAdministrator();
  await chatVisitor(victim);
  const attacker = await openPage(running.browser);
  await attacker.goto(running.server.url + '/blog/');
  await chatVisitor(attacker);

  const ids = await victimIds(victim);
  const cover = 'position:fixed;top:0;left:0;width:100%;height:100%;z-index:99999;color:red';
  await sendChatMessage(attacker,
    `<div id="${ids.root}"><span id="${ids.logout}" data-wt-s="click" data-wt-o="${ids.logout}" ` +
    `style="${cover}">gotcha</span></div>`);
  const line = victim.locator('#chat .chat-msg', { hasText: 'gotcha' });
  await line.waitFor();
  const html = await line.innerHTML();
  assert.doesNotMatch(html, /\bid=|data-wt|position|z-index|width/, html);
  assert.match(html, /style="color: red"/);

  await line.locator('text=gotcha').click();
  await victim.mouse.click(10, 10);
  await assertStillLoggedIn(victim);
  assert.deepEqual(victim.problems.filter((p) => !p.includes('/chat.js')), []);
  await victim.context().close();
  await attacker.context().close();
});

test("markup in the page that copies the victim's ids and hooks is ignored", async () => {
  const victim = await loggedInAdministrator();
  const ids = await victimIds(victim);
  // Copies of the Log out element's id and hooks: one over the whole page outside the
  // session's roots, one inside its root, one with only the generated id copied.
  for (let place = 0; place < 3; ++place) {
    await victim.evaluate(({ ids, place }) => {
      const element = document.createElement('div');
      if (place < 2)
        element.id = ids.logout;
      else
        element.setAttribute('data-wt-o', ids.logout);
      element.setAttribute('data-wt-s', 'click');
      element.className = 'foreign';
      element.textContent = 'click me';
      element.style.cssText = 'position:fixed;top:0;left:0;width:100%;height:100%;z-index:99999';
      if (place === 0)
        document.body.insertBefore(element, document.body.firstChild);
      else
        document.getElementById(ids.root).appendChild(element);
    }, { ids, place });
    await victim.mouse.click(200, 200);
    await victim.evaluate(() => document.querySelector('.foreign').remove());
    await assertStillLoggedIn(victim);
  }

  // The genuine element still works.
  await victim.click('.link:text-is("Log out")');
  await victim.locator('.blog-status .link:has-text("Log in")').waitFor();
  await victim.context().close();
});

test('a chat message nested 14,000 elements deep leaves the server answering', async () => {
  const sender = await openPage(running.browser);
  await sender.goto(running.server.url + '/blog/');
  await chatVisitor(sender);
  const reader = await openPage(running.browser);
  await reader.goto(running.server.url + '/blog/');
  await chatVisitor(reader);

  await sendChatMessage(sender, '<i>'.repeat(14000) + 'deep' + '</i>'.repeat(14000));
  await sendChatMessage(sender, 'still here');
  await reader.locator('#chat .chat-msg', { hasText: 'still here' }).waitFor();
  const page = await fetch(running.server.url + '/');
  assert.equal(page.status, 200);
  await sender.context().close();
  await reader.context().close();
});
