// What the chat refuses, seen by its sender: with limits configured small (messages of 20
// characters, two at once, then one in 1000 seconds), a message too long and one too many are
// not sent, the sender's box says why in the visitor's language and gives the text back, and
// nobody else sees them. Renames reach everybody as messages do and are held to a name's
// length and the same rate.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, message } from './harness.mjs';
import { openHostPage, waitForChatTitle, sendChatMessage } from './chatbox.mjs';

const running = serverAndBrowserForTests({
  properties: {
    'chat-max-message-length': '20',
    'chat-messages-per-second': '0.001',
    'chat-message-burst': '2',
  },
});

const lines = (page) => page.evaluate(() =>
  Array.from(document.querySelectorAll('#chat .chat-msg')).map((line) => line.textContent));

async function openChat(name, locale) {
  const page = await openHostPage(running, name, { locale });
  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, new RegExp(`^Chat: ${name} \\(`));
  return page;
}

const waitForLine = (page, text) => page.waitForFunction((want) =>
  Array.from(document.querySelectorAll('#chat .chat-msg')).some((line) => line.textContent === want), text);

// Types `text` and presses Enter; returns the reason shown (the box's alert) once the input
// has the text back.
async function sendRefused(page, text) {
  await page.fill('#chat textarea', text);
  await page.press('#chat textarea', 'Enter');
  await page.waitForFunction((want) => document.querySelector('#chat textarea').value === want &&
    document.querySelector('#chat [role="alert"]'), text);
  return page.getByRole('alert').textContent();
}

// The text of bundle message `key` with {1}, {2}, ... filled in.
function reason(file, key, ...args) {
  return args.reduce((text, value, i) => text.replace(`{${i + 1}}`, String(value)),
    message(file, key));
}

for (const { locale, bundle } of [
  { locale: 'en-US', bundle: 'approot/simplechat.xml' },
  { locale: 'th-TH', bundle: 'approot/simplechat_th.xml' },
]) {
  test(`the sender is told why a message was not sent (${locale})`, async () => {
    const sender = await openChat(`sender ${locale}`, locale);
    const other = await openChat(`other ${locale}`, 'en-US');

    // Too long: 21 characters (Thai letters count as one each).
    const long = 'ภาษาไทย'.repeat(3);
    assert.equal(await sendRefused(sender, long), reason(bundle, 'chat-message-too-long', 20, 21));

    // Two at once go, and the reason goes with the first (in the answer that shows it).
    const name = `sender ${locale}`;
    await sendChatMessage(sender, 'first');
    await waitForLine(sender, `${name}:first`);
    assert.equal(await sender.getByRole('alert').count(), 0);
    await sendChatMessage(sender, 'second');
    await waitForLine(sender, `${name}:second`);

    // The third is too fast.
    assert.equal(await sendRefused(sender, 'third'), reason(bundle, 'chat-message-too-fast'));

    await waitForLine(other, `${name}:second`);
    const seen = await lines(other);
    assert.ok(seen.includes(`${name}:first`));
    assert.ok(!seen.some((line) => line.includes(long) || line.includes('third')),
      `refused messages reached another visitor: ${seen.join(' | ')}`);
    assert.deepEqual(sender.problems, []);
    await sender.context().close();
    await other.context().close();
  });
}

const nameText = (page) => page.locator('#chat .name-edit span[role="button"]');

// Renames the visitor to `name` in the welcome line's editor and waits for the box's alert to
// read `want`; a failure says what it read instead.
async function renameRefused(page, name, want) {
  await nameText(page).click();
  await page.locator('#chat .name-edit input').fill(name);
  await page.locator('#chat .name-edit input').press('Enter');
  try {
    await page.waitForFunction((text) =>
      document.querySelector('#chat [role="alert"]')?.textContent === text, want);
  } catch (error) {
    const shown = await page.evaluate(() => document.querySelector('#chat [role="alert"]')?.textContent);
    error.message += `: the alert reads "${shown}", not "${want}"`;
    throw error;
  }
}

test('a rename too long, to a taken name or too soon is refused and the name stays, also from the host page (th-TH)', async () => {
  const bundle = 'approot/simplechat_th.xml';
  const renamer = await openChat('renamer', 'th-TH');
  const other = await openChat('watcher', 'en-US');
  const keepsName = async (name) => {
    await waitForChatTitle(renamer, new RegExp(`^Chat: ${name} \\(`));
    assert.equal(await nameText(renamer).textContent(), name);
  };

  const long = 'ก'.repeat(65);
  await renameRefused(renamer, long, reason(bundle, 'chat-name-too-long', 64, 65));
  await keepsName('renamer');
  await renameRefused(renamer, 'watcher', reason(bundle, 'chat-name-taken', 'watcher'));
  await keepsName('renamer');

  // The refused attempt to take a name used one of the two; the next rename uses the other.
  await nameText(renamer).click();
  await renamer.locator('#chat .name-edit input').fill('renamed');
  await renamer.locator('#chat .name-edit input').press('Enter');
  await keepsName('renamed');
  assert.equal(await renamer.getByRole('alert').count(), 0);
  await renameRefused(renamer, 'renamed again', reason(bundle, 'chat-name-too-fast'));
  await keepsName('renamed');

  // A name from the host page (the blog's login) is held to the same.
  const fromHost = async (name, want) => {
    await renamer.evaluate((n) => window.chat.emit(window.chat, 'login', n), name);
    await renamer.waitForFunction((text) =>
      document.querySelector('#chat [role="alert"]')?.textContent === text, want);
    await keepsName('renamed');
  };
  await fromHost('ข'.repeat(70), reason(bundle, 'chat-name-too-long', 64, 70));
  await fromHost('hosted name', reason(bundle, 'chat-name-too-fast'));

  await waitForLine(other, 'renamer is now known as renamed.');
  const seen = await lines(other);
  assert.ok(!seen.some((line) => /ก{65}|ข{70}|renamed again|hosted name/.test(line)),
    `refused renames reached another visitor: ${seen.join(' | ')}`);
  assert.deepEqual(renamer.problems, []);
  await renamer.context().close();
  await other.context().close();
});
