// One visitor's chat box in a real browser: renaming more than once, the sound of a message
// from someone else, and the whole box driven by the keyboard with what a screen reader is
// told about it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, message } from './harness.mjs';
import { openHostPage, waitForChatTitle, sendChatMessage } from './chatbox.mjs';

const running = serverAndBrowserForTests();

// The sessions of one test file share the chat room, and a closed page's name stays logged in
// until its session ends: every test uses names of its own and never counts users.

const nameText = (page) => page.locator('#chat .name-edit span[role="button"]');
const nameField = (page) => page.locator('#chat .name-edit input');

async function renameInEditor(page, name) {
  await nameText(page).click();
  await nameField(page).waitFor({ state: 'visible' });
  await nameField(page).fill(name);
  await nameField(page).press('Enter');
}

test('a visitor renames twice and sees the new name each time', async () => {
  const page = await openHostPage(running, 'rita');
  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, /^Chat: rita \(/);

  for (const name of ['rita two', 'rita three']) {
    await renameInEditor(page, name);
    await waitForChatTitle(page, new RegExp(`^Chat: ${name} \\(`));
    // The name is back in the welcome line, readable, and its field is gone.
    await nameText(page).waitFor({ state: 'visible' });
    assert.equal(await nameText(page).textContent(), name);
    assert.equal(await nameField(page).isVisible(), false);
    const welcome = await page.locator('#chat .chat-msg').first().innerText();
    assert.match(welcome, new RegExp(`chatting as ${name}\\.`));
  }
  assert.deepEqual(page.problems, []);
  await page.context().close();
});

test("another visitor's message plays the chat's sound", async () => {
  // Tom is in the chat first, so that Sue's box hears of nobody else before his message.
  const tom = await openHostPage(running, 'tom');
  await tom.click('#chat .chat-bar');
  await waitForChatTitle(tom, /^Chat: tom \(/);

  const sue = await openHostPage(running, 'sue');
  const isSound = (request) => new URL(request.url()).pathname === '/sounds/message_received.mp3';
  let soundRequests = 0;
  sue.on('request', (request) => { soundRequests += isSound(request) ? 1 : 0; });
  await sue.click('#chat .chat-bar');
  await waitForChatTitle(sue, /^Chat: sue \(/);
  await sue.evaluate(() => {
    window.soundsPlayed = 0;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      window.soundsPlayed += 1;
      return play.call(this);
    };
  });
  assert.equal(soundRequests, 0, 'her own arrival makes no sound');

  const requested = sue.waitForRequest(isSound);
  await sendChatMessage(tom, 'ping');
  await requested;
  await sue.waitForFunction(() => window.soundsPlayed === 1);
  await sue.waitForFunction(() => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.textContent === 'tom:ping'));

  // Her own message stays silent.
  await sendChatMessage(sue, 'pong');
  await tom.waitForFunction(() => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.textContent === 'sue:pong'));
  assert.equal(await sue.evaluate(() => window.soundsPlayed), 1);
  assert.deepEqual(sue.problems, []);
  await sue.context().close();
  await tom.context().close();
});

test('the keyboard opens, closes and uses the chat box, and every field has a name', async () => {
  const page = await openHostPage(running, 'kim');
  await waitForChatTitle(page, /^Chat/);
  const bar = page.getByRole('button', { name: /^Chat/ });
  assert.equal(await bar.getAttribute('aria-expanded'), 'false');

  // Tab reaches the bar (it comes last in the page).
  let reached = false;
  for (let presses = 0; presses < 200 && !reached; ++presses) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement?.classList.contains('chat-bar'));
  }
  assert.ok(reached, 'Tab reaches the chat bar');
  const ring = await page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });
  assert.notEqual(ring.style, 'none', 'the focused bar shows a ring');
  assert.ok(ring.width >= 2, `the ring is ${ring.width}px wide`);

  // Enter opens the box and goes online; the message field takes the focus.
  await page.keyboard.press('Enter');
  await waitForChatTitle(page, /^Chat: kim \(/);
  const box = page.locator('#chat');
  assert.match(await box.getAttribute('class'), /\bchat-maximized\b/);
  await page.waitForFunction(() =>
    document.querySelector('#chat .chat-bar').getAttribute('aria-expanded') === 'true');
  const input = page.getByRole('textbox', { name: message('approot/simplechat.xml', 'chat-message-input') });
  await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
  await page.keyboard.type('typed by keyboard');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.textContent === 'kim:typed by keyboard'));
  assert.equal(await input.inputValue(), '');

  // Back to the name (a button), Enter edits it in a named field, Enter saves it and the
  // focus comes back to the name.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'kim');
  await page.keyboard.press('Enter');
  const field = page.getByRole('textbox', { name: message('approot/simplechat.xml', 'chat-name-input') });
  await field.waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.activeElement?.tagName === 'INPUT');
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('kim lee');
  await page.keyboard.press('Enter');
  await waitForChatTitle(page, /^Chat: kim lee \(/);
  await page.waitForFunction(() => document.activeElement?.textContent === 'kim lee');

  // Back to the bar: Space closes the box and opens it again.
  await page.keyboard.press('Shift+Tab');
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('chat-bar')));
  const scrolled = await page.evaluate(() => window.scrollY);
  for (const [expanded, state] of [['false', 'chat-minimized'], ['true', 'chat-maximized']]) {
    await page.keyboard.press('Space');
    await page.waitForFunction(({ expanded, state }) => {
      const element = document.getElementById('chat');
      return element.classList.contains(state) &&
        element.querySelector('.chat-bar').getAttribute('aria-expanded') === expanded;
    }, { expanded, state });
  }
  // Space did not scroll the host page, and the focus stayed on the bar.
  assert.equal(await page.evaluate(() => window.scrollY), scrolled);
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('chat-bar')));
  assert.deepEqual(page.problems, []);
  await page.context().close();
});
