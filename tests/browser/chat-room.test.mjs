// One chat line shown to several visitors at once, in real browsers: each box marks its own
// name and mentions for its own visitor, every visitor gets each sender's lines in the order
// sent while several send at once, and a box whose push socket dropped gets the lines it
// missed once it is back, each once; a box confirms what it got in batches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests } from './harness.mjs';
import { openHostPage, waitForChatTitle, sendChatMessage } from './chatbox.mjs';

// Senders here send faster than visitors may: one test needs a burst of lines.
const running = serverAndBrowserForTests({
  properties: { 'chat-messages-per-second': 1000, 'chat-message-burst': 1000 },
});

// The sessions of one test file share the chat room: every test uses names of its own.

const lines = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('#chat .chat-msg')).map((line) => line.innerHTML));

async function waitForLine(page, html) {
  try {
    await page.waitForFunction((want) => Array.from(document.querySelectorAll('#chat .chat-msg'))
      .some((line) => line.innerHTML === want), html);
  } catch (error) {
    error.message += `: no line ${html} in ${JSON.stringify(await lines(page))}`;
    throw error;
  }
}

async function visitor(name, prepare) {
  const page = await openHostPage(running, name, undefined, prepare);
  await waitForChatTitle(page, /^Chat/);
  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, new RegExp(`^Chat: ${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} \\(`));
  return page;
}

async function close(...pages) {
  for (const page of pages) {
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
}

test('one line reaches every visitor with their own name and mentions marked', async () => {
  const ann = await visitor('ann3');
  const bob = await visitor('bob3');
  const cy = await visitor('c<y>');
  for (const page of [ann, bob])
    await waitForLine(page, '<span class="chat-info">c&lt;y&gt; joined.</span>');

  await sendChatMessage(ann, 'hi bob3, <i>all</i> of you');
  const body = 'hi bob3, <i>all</i> of you';
  await waitForLine(ann, `<span class="chat-self">ann3:</span>${body}`);
  await waitForLine(bob, `<span class="chat-user">ann3:</span><span class="chat-highlight">${body}</span>`);
  await waitForLine(cy, `<span class="chat-user">ann3:</span>${body}`);

  await sendChatMessage(cy, 'a < b & c');
  const escaped = '<span class="chat-user">c&lt;y&gt;:</span>a &lt; b &amp; c';
  await waitForLine(ann, escaped);
  await waitForLine(bob, escaped);
  await waitForLine(cy, '<span class="chat-self">c&lt;y&gt;:</span>a &lt; b &amp; c');

  await ann.evaluate(() => window.chat.emit(window.chat, 'login', 'ann3 renamed'));
  await waitForLine(ann, '<span class="chat-info">You are now known as ann3 renamed.</span>');
  for (const page of [bob, cy])
    await waitForLine(page, '<span class="chat-info">ann3 is now known as ann3 renamed.</span>');
  await waitForChatTitle(ann, /^Chat: ann3 renamed \(/);
  await close(ann, bob, cy);
});

test("each sender's lines reach every visitor in the order sent while several send at once", async () => {
  const senders = [await visitor('dee4'), await visitor('eve4')];
  const reader = await visitor('fay4');
  const count = 5; // within the burst a visitor may send at once
  // Both type as fast as the box lets them, without waiting for their own lines.
  await Promise.all(senders.map(async (page, s) => {
    for (let i = 1; i <= count; ++i)
      await sendChatMessage(page, `line ${i} of ${s}`);
  }));
  for (const page of [reader, ...senders]) {
    await waitForLine(page, `<span class="chat-${page === senders[1] ? 'self' : 'user'}">eve4:</span>line ${count} of 1`);
    await waitForLine(page, `<span class="chat-${page === senders[0] ? 'self' : 'user'}">dee4:</span>line ${count} of 0`);
    const shown = await lines(page);
    for (let s = 0; s < senders.length; ++s) {
      const numbers = shown.map((html) => html.match(new RegExp(`line (\\d+) of ${s}$`)))
        .filter(Boolean).map((match) => Number(match[1]));
      assert.deepEqual(numbers, Array.from({ length: count }, (_, i) => i + 1),
        `sender ${s} as shown to one visitor`);
    }
  }
  await close(reader, ...senders);
});

// The page's sockets, so that a test can drop the push socket as a network would.
const keepSockets = (page) => page.addInitScript(() => {
  const Native = window.WebSocket;
  window.openedSockets = [];
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      window.openedSockets.push(this);
    }
  };
});

test('a box whose push socket dropped gets the lines it missed when it is back, each once', async () => {
  const gus = await visitor('gus5', keepSockets);
  const hal = await visitor('hal5');
  await waitForLine(gus, '<span class="chat-info">hal5 joined.</span>');

  await gus.evaluate(() => window.openedSockets.forEach((socket) => socket.close()));
  for (let i = 1; i <= 3; ++i)
    await sendChatMessage(hal, `missed ${i}`);
  for (let i = 1; i <= 3; ++i)
    await waitForLine(gus, `<span class="chat-user">hal5:</span>missed ${i}`);

  await sendChatMessage(hal, 'after');
  await waitForLine(gus, '<span class="chat-user">hal5:</span>after');
  const shown = (await lines(gus)).filter((html) => /hal5:<\/span>(missed \d|after)$/.test(html));
  assert.deepEqual(shown.map((html) => html.replace(/.*<\/span>/, '')),
    ['missed 1', 'missed 2', 'missed 3', 'after']);
  await close(gus, hal);
});

test('a box confirms the lines pushed to it in batches, the last of them within a moment', async () => {
  // What the page tells the server over its push socket, and the updates it got there.
  const recordSocket = (page) => page.addInitScript(() => {
    const Native = window.WebSocket;
    window.pushed = [];
    window.confirmed = [];
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', (message) => window.pushed.push(JSON.parse(message.data).n));
      }
      send(text) {
        const ack = JSON.parse(text).ack;
        if (ack !== undefined) window.confirmed.push(ack);
        super.send(text);
      }
    };
  });
  const kim = await visitor('kim6', recordSocket);
  const lou = await visitor('lou6');
  await waitForLine(kim, '<span class="chat-info">lou6 joined.</span>');

  const before = await kim.evaluate(() => ({ pushed: window.pushed.length, confirmed: window.confirmed.length }));
  for (let i = 1; i <= 80; ++i)
    await sendChatMessage(lou, `line ${i}`);
  await waitForLine(kim, '<span class="chat-user">lou6:</span>line 80');
  // Every update the page got is confirmed soon after, with far fewer messages than updates.
  await kim.waitForFunction(() => window.confirmed.at(-1) >= Math.max(...window.pushed), null, { timeout: 2000 });
  const after = await kim.evaluate(() => ({ pushed: window.pushed.length, confirmed: window.confirmed.length }));
  const pushes = after.pushed - before.pushed;
  const confirmations = after.confirmed - before.confirmed;
  assert.ok(pushes >= 80, `${pushes} pushes`);
  assert.ok(confirmations >= 1 && confirmations <= pushes / 4, `${confirmations} confirmations of ${pushes} pushes`);
  await close(kim, lou);
});
