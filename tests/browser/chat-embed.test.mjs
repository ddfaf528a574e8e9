// The chat embedded in a page of another site: a plain page served from another loopback port,
// with its own jQuery, a preset name and one script tag for "/chat.js?div=chat". Its visitor
// talks with a visitor of the site's own blog page, markup is filtered on the way, and the
// input follows the connection: disabled while the server cannot be reached, enabled again
// once it can.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { root, startServer, launchBrowser, openPage } from './harness.mjs';
import { waitForChatTitle, sendChatMessage } from './chatbox.mjs';

let server;
let link;
let host;
let browser;

// A TCP relay on its own port in front of the server, which the host page uses as the
// server's address: cutting it looks to the browser like the server going away, and
// opening it again on the same port like the server coming back.
function relay(targetPort) {
  const connections = new Set();
  let listener = null;
  const self = {
    port: 0,
    async open() {
      listener = net.createServer((client) => {
        const upstream = net.connect(targetPort, '127.0.0.1');
        const drop = () => {
          client.destroy();
          upstream.destroy();
          connections.delete(client);
          connections.delete(upstream);
        };
        for (const socket of [client, upstream]) {
          connections.add(socket);
          socket.on('error', drop);
          socket.on('close', drop);
        }
        client.pipe(upstream);
        upstream.pipe(client);
      });
      await new Promise((resolve, reject) => {
        listener.once('error', reject);
        listener.listen(self.port, '127.0.0.1', resolve);
      });
      self.port = listener.address().port;
    },
    async cut() {
      const closed = new Promise((resolve) => listener.close(resolve));
      for (const socket of connections)
        socket.destroy();
      connections.clear();
      await closed;
    },
  };
  return self;
}

// The other site: its page and its own copy of jQuery; anything else is answered empty.
// "/strict" is the same page under a policy of its own that runs only its scripts carrying
// its nonce and the scripts of the chat's server.
async function startHost(chatScript) {
  const page = fs.readFileSync(path.join(root, 'tests/browser/fixtures/embed/host.html'), 'utf8')
    .replace('${chatScript}', chatScript);
  const strictPage = page.replaceAll('<script', '<script nonce="partner-nonce"');
  const chatOrigin = new URL(chatScript).origin;
  const strictPolicy = `default-src 'self'; script-src 'nonce-partner-nonce' ${chatOrigin}; `
    + `style-src 'self' 'unsafe-inline' ${chatOrigin}; img-src 'self' ${chatOrigin}; `
    + `media-src ${chatOrigin}; connect-src ${chatOrigin} ${chatOrigin.replace('http', 'ws')}`;
  const jquery = fs.readFileSync(path.join(root, 'docroot/jquery/jquery-3.3.1.min.js'));
  const listener = http.createServer((request, response) => {
    if (request.url === '/') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(page);
    } else if (request.url === '/strict') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': strictPolicy });
      response.end(strictPage);
    } else if (request.url === '/jquery.js') {
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      response.end(jquery);
    } else {
      response.writeHead(204);
      response.end();
    }
  });
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${listener.address().port}/`,
    close: () => new Promise((resolve) => { listener.closeAllConnections(); listener.close(resolve); }),
  };
}

before(async () => {
  server = await startServer();
  link = relay(Number(new URL(server.url).port));
  await link.open();
  host = await startHost(`http://127.0.0.1:${link.port}/chat.js?div=chat`);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.close();
  await link?.cut();
  await server?.stop();
});

// A page that records every dialog a script opens (and dismisses it).
async function openWatchedPage() {
  const page = await openPage(browser);
  page.dialogs = [];
  page.on('dialog', (dialog) => {
    page.dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  return page;
}


// The message line whose text is `text`, once it has arrived and its images have settled.
async function waitForLine(page, text) {
  const handle = await page.waitForFunction((want) => {
    const line = Array.from(document.querySelectorAll('#chat .chat-msg')).find((l) => l.textContent === want);
    return line && Array.from(line.querySelectorAll('img')).every((i) => i.complete) ? line : null;
  }, text);
  return handle.asElement();
}


async function markupOf(line) {
  return line.evaluate((l) => ({
    bold: Array.from(l.querySelectorAll('b')).map((b) => b.textContent),
    images: Array.from(l.querySelectorAll('img')).map((i) => i.getAttributeNames()),
    scripts: l.querySelectorAll('script').length,
  }));
}

test('a visitor of another site chats with a visitor of the blog, markup filtered', async () => {
  const ann = await openWatchedPage();
  await ann.goto(host.url);
  await waitForChatTitle(ann, 'Chat with us');
  assert.equal(await ann.locator('[id="chat"]').count(), 1);
  assert.equal(await ann.locator('#chat').evaluate((e) => e.parentElement === document.body), true);

  // The name preset by the host page is the one the box logs in with when opened.
  await ann.click('#chat .chat-bar');
  await waitForChatTitle(ann, 'Chat: ann (1 user)');

  const bob = await openWatchedPage();
  await bob.goto(server.url + '/blog/');
  await waitForChatTitle(bob, 'Chat: 1 user online');
  await bob.evaluate(() => window.chat.emit(window.chat, 'login', 'bob'));
  await bob.click('#chat .chat-bar');
  await waitForChatTitle(bob, 'Chat: bob (2 users)');
  await waitForChatTitle(ann, 'Chat: ann (2 users)');
  await waitForLine(ann, 'bob joined.');

  await sendChatMessage(ann, 'hello from the partner site');
  await waitForLine(bob, 'ann:hello from the partner site');
  await sendChatMessage(bob, 'hello from the blog');
  await waitForLine(ann, 'bob:hello from the blog');

  // Well-formed markup keeps its allowed elements and loses its handlers; markup that does
  // not parse is shown as text. Both sides show the same, and no script of it runs.
  // The image is one the site has, so that neither page logs a failed load.
  const kept = `<b>bold</b> <img src="${server.url}/icons/brelvinlogo.png" onerror="alert(1)"/>`;
  const broken = '<img src=x onerror=alert(2)>';
  await sendChatMessage(ann, kept);
  await sendChatMessage(bob, broken);
  for (const page of [ann, bob]) {
    const filtered = await markupOf(await waitForLine(page, 'ann:bold '));
    assert.deepEqual(filtered.bold, ['bold']);
    assert.ok(filtered.images.every((names) => !names.some((n) => n.startsWith('on'))), filtered.images);
    assert.equal(filtered.scripts, 0);
    const escaped = await markupOf(await waitForLine(page, `bob:${broken}`));
    assert.deepEqual(escaped, { bold: [], images: [], scripts: 0 });
  }

  assert.deepEqual(ann.dialogs, []);
  assert.deepEqual(bob.dialogs, []);
  assert.deepEqual(ann.problems, []);
  assert.deepEqual(bob.problems, []);
  await ann.context().close();
  await bob.context().close();
});

test('the chat works in a host page whose own policy allows only its nonce and the chat server', async () => {
  const dee = await openWatchedPage();
  await dee.goto(host.url + 'strict');
  await dee.waitForSelector('#chat .chat-bar');
  await dee.evaluate(() => window.chat.emit(window.chat, 'login', 'dee'));
  await dee.click('#chat .chat-bar');
  await waitForChatTitle(dee, /^Chat: dee \(/);
  await sendChatMessage(dee, 'hello under a strict policy');
  await waitForLine(dee, 'dee:hello under a strict policy');
  assert.deepEqual(dee.problems, []);
  assert.deepEqual(dee.dialogs, []);
  await dee.context().close();
});

test('the input is disabled while the server cannot be reached and enabled when it can', async () => {
  const cid = await openWatchedPage();
  await cid.goto(host.url);
  await cid.waitForSelector('#chat .chat-bar');
  await cid.evaluate(() => window.chat.emit(window.chat, 'login', 'cid'));
  await cid.click('#chat .chat-bar');
  await waitForChatTitle(cid, /^Chat: cid \(/);
  const input = cid.locator('#chat textarea');
  assert.equal(await input.isEnabled(), true);

  await link.cut();
  await cid.waitForFunction(() => {
    const field = document.querySelector('#chat textarea');
    return field.disabled && field.placeholder === 'connection lost';
  });

  await link.open();
  await cid.waitForFunction(() => {
    const field = document.querySelector('#chat textarea');
    return !field.disabled && field.placeholder === '';
  }, null, { timeout: 60000 });

  // The same session goes on: a message sent now comes back through the server.
  await sendChatMessage(cid, 'back again');
  await waitForLine(cid, 'cid:back again');

  // The runtime notes each failed attempt while the server was away; nothing else may fail.
  const unexpected = cid.problems.filter((p) => !/ERR_CONNECTION_(REFUSED|RESET|CLOSED)|WebSocket connection to/.test(p));
  assert.deepEqual(unexpected, []);
  assert.deepEqual(cid.dialogs, []);
  await cid.context().close();
});
