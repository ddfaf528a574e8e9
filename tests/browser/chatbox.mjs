// Reading and driving the chat box that "/chat.js?div=chat" puts in a page.
import { openPage } from './harness.mjs';

// Opens the site's front page as the host page (it brings jQuery and the toolkit's runtime,
// as the blog page does) and embeds the chat as any host page would: an element with id
// chat, an optional preset name, then the script. `options` go to the browser context (a
// locale, say); `prepare(page)`, when given, runs before the page loads (an init script).
export async function openHostPage(running, presetName, options, prepare) {
  const page = await openPage(running.browser, options);
  if (prepare)
    await prepare(page);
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

const chatTitle = (page) => page.locator('#chat .chat-bar').textContent();

// Waits until the box's title bar reads `want` (a text, or a RegExp it must match) and returns
// the title; a failure says what the title read instead.
export async function waitForChatTitle(page, want) {
  try {
    await page.waitForFunction(({ exact, pattern }) => {
      const text = document.querySelector('#chat .chat-bar')?.textContent ?? '';
      return pattern ? new RegExp(pattern).test(text) : text === exact;
    }, want instanceof RegExp ? { pattern: want.source } : { exact: want });
  } catch (error) {
    error.message += `: the chat's title reads "${await chatTitle(page)}", not "${want}"`;
    throw error;
  }
  return chatTitle(page);
}

// Types `text` into the box and sends it with Enter, as a visitor does; returns once the
// input is empty again (the message has left).
export async function sendChatMessage(page, text) {
  await page.fill('#chat textarea', text);
  await page.press('#chat textarea', 'Enter');
  await page.waitForFunction(() => document.querySelector('#chat textarea').value === '');
}
