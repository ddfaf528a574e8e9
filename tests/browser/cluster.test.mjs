// Three server processes behind HAProxy, one PostgreSQL database for the blog and the chat
// room, in a real browser: what is written through one process is on the pages of another, two
// visitors on different processes chat in one room with one user count, a name taken on one
// process is refused on another, and a process that dies sends its visitors' pages to the
// others, still logged in, while the room frees its names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { root, freePort, startServer, launchBrowser } from './harness.mjs';
import { startPostgres, postgresMissing } from './postgres.mjs';
import { openHostPage, waitForChatTitle, sendChatMessage } from './chatbox.mjs';
import { logInToBlog } from './blog.mjs';

const haproxy = '/usr/sbin/haproxy';
const missing = postgresMissing() ??
  (fs.existsSync(haproxy) ? null : `${haproxy} is missing (Debian package haproxy)`);
// Seconds before the room frees the names of a process that stopped renewing them.
const nameExpiry = 3;

const cluster = { servers: [] };

async function startHaproxy(servers) {
  const port = await freePort();
  const env = { ...process.env, ORVANTA_LISTEN: `127.0.0.1:${port}` };
  servers.forEach((server, i) => { env[`ORVANTA_SERVER_${i + 1}`] = new URL(server.url).host; });
  const output = [];
  const child = spawn(haproxy, ['-db', '-f', path.join(root, 'deploy', 'haproxy.cfg')],
    { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; ++attempt) {
    if (child.exitCode !== null)
      throw new Error(`haproxy stopped: ${output.join('')}`);
    try {
      // Up once every process is: each answer comes from the next one.
      const seen = new Set();
      for (let i = 0; i < servers.length; ++i)
        seen.add((await fetch(url + '/icons/brelvinlogo.png')).headers.get('x-server-id'));
      if (seen.size === servers.length)
        break;
    } catch {
      // not listening yet
    }
    if (attempt > 100)
      throw new Error(`haproxy does not reach all processes: ${output.join('')}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { url, async stop() { child.kill('SIGTERM'); await exited; } };
}

if (!missing) {
  before(async () => {
    cluster.postgres = await startPostgres();
    const properties = {
      'blog-database': cluster.postgres.connection,
      'chat-name-expiry': String(nameExpiry),
      'chat-max-message-length': '4000',
      'chat-message-burst': '20',
    };
    let adminPassword;
    for (const id of ['s1', 's2', 's3']) {
      const server = await startServer({ properties, args: ['--server-id', id], adminPassword });
      adminPassword = server.adminPassword;
      cluster.servers.push(server);
    }
    cluster.adminPassword = adminPassword;
    cluster.haproxy = await startHaproxy(cluster.servers);
    cluster.browser = await launchBrowser();
  });
  after(async () => {
    await cluster.browser?.close(); // with every context
    await cluster.haproxy?.stop();
    for (const server of cluster.servers)
      await server.stop();
    cluster.postgres?.stop();
  });
}

// Browser-context options that send a visitor to process `id`: HAProxy's own cookie, as if
// HAProxy had put the visitor there.
function on(id) {
  return {
    storageState: {
      cookies: [{ name: 'orvanta-server', value: id, domain: '127.0.0.1', path: '/', expires: -1,
        httpOnly: true, secure: false, sameSite: 'Lax' }],
      origins: [],
    },
  };
}

// The process that answers this page's requests.
const servedBy = (page) =>
  page.evaluate(() => fetch('/icons/brelvinlogo.png', { cache: 'no-store' }).then((r) => r.headers.get('x-server-id')));

const through = () => ({ browser: cluster.browser, server: { url: cluster.haproxy.url } });

async function waitForLine(page, text) {
  await page.waitForFunction((want) => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.textContent.includes(want)), text);
}

// Opens the chat box on process `id` as `name` and waits until it is in the room.
async function chatter(id, name, title) {
  const page = await openHostPage(through(), name, on(id));
  assert.equal(await servedBy(page), id);
  await page.locator('#chat .chat-bar').waitFor();
  await page.click('#chat .chat-bar');
  await waitForChatTitle(page, title);
  return page;
}

// Closes the page as a visitor closes a tab: its runtime's beacon ends its sessions, and the
// chat box's name is released. The browser context stays until the end, so that closing it
// cannot cut the beacon off.
async function leave(page) {
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
}

const skip = missing ? `cannot run the cluster here: ${missing}` : false;

test('a comment written through process 1 is on the page served by process 3', { skip }, async () => {
  const writer = await (await cluster.browser.newContext(on('s1'))).newPage();
  await writer.goto(cluster.haproxy.url + '/blog/');
  assert.equal(await servedBy(writer), 's1');
  const welcome = writer.locator('.blog-post:not(.blog-post-brief)', { has: writer.locator('.blog-post-title:text-is("Welcome!")') });
  await welcome.locator('.link:text-is("Add a comment")').click();
  await welcome.locator('.blog-comment-editor textarea').fill('Written through the first process.');
  await welcome.locator('.blog-comment-editor button:has-text("Save")').click();
  await welcome.locator('.blog-comment-text:has-text("Written through the first process.")').waitFor();

  const reader = await (await cluster.browser.newContext(on('s3'))).newPage();
  await reader.goto(cluster.haproxy.url + '/blog/');
  assert.equal(await servedBy(reader), 's3');
  await reader.locator('.blog-comment-text:has-text("Written through the first process.")').waitFor();
  await leave(writer);
  await leave(reader);
});

test('visitors on different processes chat in one room with one user count', { skip }, async () => {
  const ann = await chatter('s1', 'ann', 'Chat: ann (1 user)');
  const bob = await openHostPage(through(), 'bob', on('s3'));
  assert.equal(await servedBy(bob), 's3');
  await waitForChatTitle(bob, 'Chat: 1 user online');
  await bob.click('#chat .chat-bar');
  await waitForChatTitle(bob, 'Chat: bob (2 users)');
  await waitForChatTitle(ann, 'Chat: ann (2 users)');
  await waitForLine(ann, 'bob joined.');

  await sendChatMessage(ann, 'hello from the first process');
  await waitForLine(bob, 'hello from the first process');
  // Longer than a notification can carry: it goes through the database.
  const long = 'สวัสดีจากกระบวนการที่สาม '.repeat(150).trim();
  assert.ok(Buffer.byteLength(long) > 8000);
  await sendChatMessage(bob, long);
  await waitForLine(ann, long);
  // Each sender's messages arrive in the order sent.
  for (let i = 1; i <= 5; ++i)
    await sendChatMessage(bob, `line ${i}`);
  await waitForLine(ann, 'line 5');
  const order = await ann.evaluate(() => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .map((line) => line.textContent.match(/line (\d)$/)?.[1]).filter(Boolean).join(''));
  assert.equal(order, '12345');

  // The name ann is taken on the first process: on the second one it is refused, and the box
  // takes the next numbered name.
  const other = await chatter('s2', 'ann', 'Chat: ann2 (3 users)');
  await waitForChatTitle(ann, 'Chat: ann (3 users)');
  await waitForChatTitle(bob, 'Chat: bob (3 users)');

  for (const page of [ann, bob, other])
    assert.deepEqual(page.problems, []);
  // Leaving is seen across processes too.
  await leave(other);
  await waitForChatTitle(ann, 'Chat: ann (2 users)');
  await leave(bob);
  await waitForChatTitle(ann, 'Chat: ann (1 user)');
  await leave(ann);
});

test('lines sent while a process had lost its link to the database reach its visitors when it is back', { skip }, async () => {
  const fay = await chatter('s1', 'fay', 'Chat: fay (1 user)');
  const gus = await chatter('s2', 'gus', 'Chat: gus (2 users)');
  await waitForChatTitle(fay, 'Chat: fay (2 users)');
  // Every process's chat connection that listens is cut, as a restart of the database or a network
  // fault would; each process connects again about a second later.
  const cut = cluster.postgres.sql('SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity ' +
    "WHERE datname = current_database() AND query ILIKE 'listen %chat_room%'");
  assert.equal(cut.trim(), '3');
  for (let i = 1; i <= 3; ++i)
    await sendChatMessage(fay, `while cut ${i}`);
  await waitForLine(gus, 'while cut 3');
  await sendChatMessage(fay, 'once back');
  await waitForLine(gus, 'once back');
  const lines = await gus.evaluate(() => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .map((line) => line.textContent.match(/(while cut \d|once back)$/)?.[1]).filter(Boolean));
  assert.deepEqual(lines, ['while cut 1', 'while cut 2', 'while cut 3', 'once back']);
  await waitForChatTitle(gus, 'Chat: gus (2 users)');
  for (const page of [fay, gus])
    assert.deepEqual(page.problems, []);
  await leave(gus);
  await waitForChatTitle(fay, 'Chat: fay (1 user)');
  await leave(fay);
});

test('a process that dies sends its visitors to the others, logged in, and frees their names', { skip }, async () => {
  const eve = await chatter('s1', 'eve', 'Chat: eve (1 user)');
  const dan = await chatter('s2', 'dan', 'Chat: dan (2 users)');
  await waitForChatTitle(eve, 'Chat: eve (2 users)');

  const reader = await (await cluster.browser.newContext(on('s2'))).newPage();
  await reader.goto(cluster.haproxy.url + '/blog/');
  assert.equal(await servedBy(reader), 's2');
  await logInToBlog(reader, 'admin', cluster.adminPassword, { rememberMe: true });
  await reader.evaluate(() => { window.beforeTheCrash = true; });

  await cluster.servers[1].crash();

  // The page finds its session gone on the process it reaches now, and reloads there.
  await reader.waitForFunction(() => !window.beforeTheCrash, null, { timeout: 30000 });
  assert.notEqual(await servedBy(reader), 's2');
  // dan's name is freed once the dead process stops renewing it.
  await waitForChatTitle(eve, 'Chat: eve (1 user)');
  await reader.locator('.link:text-is("Log out")').waitFor();

  for (const page of [eve, dan, reader])
    await leave(page);
});
