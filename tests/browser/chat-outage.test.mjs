// The chat box of a room kept in PostgreSQL while that database is away, in a real browser:
// opening the box tells the visitor that the chat cannot be reached, the box closes again,
// and opening it once the database is back logs the visitor in as usual.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, message } from './harness.mjs';
import { startPostgres, postgresMissing } from './postgres.mjs';
import { openHostPage, waitForChatTitle } from './chatbox.mjs';

const missing = postgresMissing();
const skip = missing ? `cannot run PostgreSQL here: ${missing}` : false;
const running = {};

if (!missing) {
  before(async () => {
    running.postgres = await startPostgres();
    running.server = await startServer({ properties: { 'chat-database': running.postgres.connection } });
    running.browser = await launchBrowser();
  });
  after(async () => {
    await running.browser?.close();
    await running.server?.stop();
    running.postgres?.stop();
  });
}

// The room's database refuses connections and ends those it had, as a stopped server would;
// `false` lets them in again.
function databaseAway(away) {
  running.postgres.sql(`ALTER DATABASE orvanta ALLOW_CONNECTIONS ${!away}`, 'postgres');
  if (away)
    running.postgres.sql('SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity ' +
      "WHERE datname = 'orvanta'", 'postgres');
}

const boxState = (page) => page.evaluate(() => {
  const box = document.getElementById('chat');
  return { open: box.classList.contains('chat-maximized'),
    expanded: box.querySelector('.chat-bar').getAttribute('aria-expanded') };
});

test('the box says the chat cannot be reached while its database is away, and logs in once it is back', { skip }, async () => {
  const page = await openHostPage(running, null);
  await waitForChatTitle(page, 'Chat with us');

  databaseAway(true);
  try {
    await page.click('#chat .chat-bar');
    await waitForChatTitle(page, message('approot/simplechat.xml', 'chat-unreachable'));
    assert.deepEqual(await boxState(page), { open: false, expanded: 'false' });
  } finally {
    databaseAway(false);
  }

  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, 'Chat: guest 1 (1 user)');
  assert.deepEqual(await boxState(page), { open: true, expanded: 'true' });
  await page.locator('#chat textarea').waitFor({ state: 'visible' });
  assert.deepEqual(page.problems, []);
  await page.close();
});
