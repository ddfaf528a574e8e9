// The embeddable chat in real browsers: two visitors on a host page that loads
// "/chat.js?div=chat" open their boxes, see each other in the title and exchange messages
// both ways, the second one pushed to each page by the server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests } from './harness.mjs';
import { openHostPage, waitForChatTitle, sendChatMessage } from './chatbox.mjs';

const running = serverAndBrowserForTests();

async function waitForMessage(page, html) {
  await page.waitForFunction((want) => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.innerHTML === want), html);
}


test('two visitors see each other and exchange messages both ways', async () => {
  const ann = await openHostPage(running, 'ann');
  await waitForChatTitle(ann, 'Chat with us');
  const box = ann.locator('#chat');
  assert.equal(await box.evaluate((e) => e.parentElement === document.body), true,
    'the box is moved to the page body');
  assert.equal(await ann.locator('[id="chat"]').count(), 1);
  assert.match(await box.getAttribute('class'), /\bchat-minimized\b/);

  await ann.click('#chat .chat-bar');
  await waitForChatTitle(ann, 'Chat: ann (1 user)');
  assert.match(await box.getAttribute('class'), /\bchat-maximized\b/);
  assert.doesNotMatch(await box.getAttribute('class'), /\bchat-minimized\b/);

  const bob = await openHostPage(running);
  await waitForChatTitle(bob, 'Chat: 1 user online');
  await bob.evaluate(() => window.chat.emit(window.chat, 'login', 'bob'));
  await bob.click('#chat .chat-bar');
  await waitForChatTitle(bob, 'Chat: bob (2 users)');
  await waitForChatTitle(ann, 'Chat: ann (2 users)');
  await waitForMessage(ann, "<span class=\"chat-info\">bob joined.</span>");

  await sendChatMessage(ann, 'hello bob');
  await waitForMessage(ann, "<span class=\"chat-self\">ann:</span>hello bob");
  await waitForMessage(bob, "<span class=\"chat-user\">ann:</span><span class=\"chat-highlight\">hello bob</span>");

  await sendChatMessage(bob, 'hi <b>there</b>');
  await waitForMessage(ann, "<span class=\"chat-user\">bob:</span>hi <b>there</b>");
  await waitForMessage(bob, "<span class=\"chat-self\">bob:</span>hi <b>there</b>");

  // Closing the box and a message from the other side: the bar is marked until reopened.
  await ann.click('#chat .chat-bar');
  await ann.waitForFunction(() => document.getElementById('chat').classList.contains('chat-minimized'));
  await sendChatMessage(bob, 'are you there?');
  await ann.waitForFunction(() => document.querySelector('#chat .chat-bar').classList.contains('alert'));
  await ann.click('#chat .chat-bar');
  await ann.waitForFunction(() => !document.querySelector('#chat .chat-bar').classList.contains('alert'));

  assert.deepEqual(ann.problems, []);
  assert.deepEqual(bob.problems, []);
  await ann.context().close();
  await bob.context().close();
});
