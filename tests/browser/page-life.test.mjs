// A session follows its page: a tab that closes leaves the chat at once (its runtime's beacon
// ends the session), and a page that was only served, never opened, holds nothing for long.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { openHostPage, waitForChatTitle } from './chatbox.mjs';

const running = serverAndBrowserForTests();

async function openChat(name) {
  const page = await openHostPage(running, name);
  await waitForChatTitle(page, /^Chat/);
  await page.click('#chat .chat-bar');
  return page;
}

test('a closed tab leaves the chat\'s user list within seconds', async () => {
  const ann = await openChat('ann');
  await waitForChatTitle(ann, 'Chat: ann (1 user)');
  const bob = await openChat('bob');
  await waitForChatTitle(ann, 'Chat: ann (2 users)');

  // As a visitor closes a tab: the page's own unload steps run.
  await bob.close({ runBeforeUnload: true });
  await waitForChatTitle(ann, 'Chat: ann (1 user)');
  await ann.context().close();
});

test('a reloaded page gets a working session again', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/');
  await page.reload();
  await page.click('text=Blog');
  await page.waitForURL(/\/blog\/?$/);
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
