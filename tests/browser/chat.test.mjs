// The embeddable chat in real browsers: two visitors on a host page that loads
// "/chat.js?div=chat" open their boxes, see each other in the title and exchange messages
// both ways, the second one pushed to each page by the server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { waitForChatTitle, sendChatMessage } from './chatbox.mjs';

const running = serverAndBrowserForTests();

// The site's front page as the host page: it brings jQuery and the toolkit's runtime, as the
// blog page does. The chat is embedded as any host page would do it: an element with id chat,
// an optional preset name, then the script.
async function openHostPage(presetName) {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/');
  await page.evaluate((name) => {
    const element = document.createElement('div');
    element.id = 'chat';
    document.body.appendChild(element);
    if (name !== null)
      window.chatUser = name;
    const script = document.createElement('script');
    script.src = '/chat.js?div=chat';
    document.body.appendChild(script);
  }, presetName ?? null);
  return page;
}


async function waitForMessage(page, html) {
  await page.waitForFunction((want) => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.innerHTML === want), html);
}


test('two visitors see each other and exchange messages both ways', async () => {
  const ann = await openHostPage('ann');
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

  const bob = await openHostPage();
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
