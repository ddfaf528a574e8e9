// The road of a visit on the real server, end to end: a visitor reads the Thai blog, registers,
// chats with a second visitor through the embedded chat box, comments on the welcome post; the
// administrator then publishes a post that reaches the feed and the archive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';
import { logInToBlog } from './blog.mjs';
import { waitForChatTitle, sendChatMessage } from './chatbox.mjs';

const running = serverAndBrowserForTests();

const thai = {
  blog: message('approot/orvanta_th.xml', 'blog'),
  logout: message('approot/blog_th.xml', 'logout'),
  register: message('toolkit/resources/authwidgets_th.xml', 'Wt.Auth.register'),
  addComment: message('approot/blog_th.xml', 'comment-add'),
  save: message('approot/blog_th.xml', 'save'),
};

async function waitForChatLine(page, text) {
  await page.waitForFunction((want) => Array.from(document.querySelectorAll('#chat .chat-msg'))
    .some((line) => line.textContent.includes(want)), text);
}


const welcome = (page) => page.locator('.blog-post', { has: page.locator('.blog-post-title:text-is("Welcome!")') });

test('a visit: read, register, chat, comment; the administrator publishes', async () => {
  // A first visitor reads the Thai blog.
  const ann = await openPage(running.browser);
  await ann.goto(running.server.url + '/th/blog/');
  assert.equal((await ann.textContent('ul.navbar-nav > li.active > a')).trim(), thai.blog);
  await welcome(ann).waitFor();
  assert.equal(await ann.locator('a[href="/th/blog/all"]').count(), 1, 'blog links stay under /th/blog/');
  assert.equal(await waitForChatTitle(ann, 'Chat with us'), 'Chat with us');

  // A second visitor is on the same page, in another browser context.
  const bob = await openPage(running.browser);
  await bob.goto(running.server.url + '/th/blog/');
  await waitForChatTitle(bob, 'Chat with us');

  // The first one registers and is logged in.
  const name = `ann_${crypto.randomBytes(3).toString('hex')}`;
  const password = 'amber meadow violin sunrise';
  await ann.click(`.blog-status-account .link:text-is("${thai.register}")`);
  const form = ann.locator('.Wt-auth-registration-form');
  await form.locator('input[type="text"]').fill(name);
  await form.locator('input[type="password"]').nth(0).fill(password);
  await form.locator('input[type="password"]').nth(1).fill(password);
  await form.locator(`button:text-is("${thai.register}")`).click();
  await form.waitFor({ state: 'hidden' });
  const account = ann.locator('.blog-status-account');
  await account.locator(`.link:text-is("${thai.logout}")`).waitFor();
  assert.match(await account.textContent(), new RegExp(name));

  // The chat box takes the account's name; the other box counts the new user.
  await ann.click('#chat .chat-bar');
  await waitForChatTitle(ann, `Chat: ${name} (1 user)`);
  await waitForChatTitle(bob, 'Chat: 1 user online');
  await bob.click('#chat .chat-bar');
  const bobTitle = await waitForChatTitle(bob, /^Chat: .+ \(2 users\)$/);
  const bobName = bobTitle.match(/^Chat: (.+) \(2 users\)$/)[1];
  assert.notEqual(bobName, name);
  await waitForChatTitle(ann, `Chat: ${name} (2 users)`);
  await waitForChatLine(ann, `${bobName} joined.`);

  await sendChatMessage(ann, 'hello from the blog');
  await waitForChatLine(bob, `${name}:hello from the blog`);
  await sendChatMessage(bob, 'hello to you');
  await waitForChatLine(ann, `${bobName}:hello to you`);

  // The first visitor comments on the welcome post.
  const post = welcome(ann);
  assert.match(await post.locator('.blog-post-meta').textContent(), /\b0 comments\b/);
  await post.locator(`.link:text-is("${thai.addComment}")`).click();
  await post.locator('.blog-comment-editor textarea').fill('Thank you for the welcome.');
  await post.locator(`.blog-comment-editor button:text-is("${thai.save}")`).click();
  const comment = post.locator('.blog-comment', { has: ann.locator('.blog-comment-text:has-text("Thank you for the welcome.")') });
  await comment.waitFor();
  assert.equal((await comment.locator('.blog-comment-author').first().textContent()).trim(), name);
  await ann.waitForFunction(() => /\b1 comment\b/.test(document.querySelector('.blog-post-meta').textContent));

  // The administrator logs in, writes a post and publishes it.
  const admin = await openPage(running.browser);
  await admin.goto(running.server.url + '/blog/');
  await logInToBlog(admin, 'admin', running.server.adminPassword);
  await admin.click('.link:text-is("Author panel")');
  await admin.click('button:has-text("Write a new post")');
  const editor = admin.locator('.blog-post-edit');
  await editor.locator('input').fill('News from the road');
  await editor.locator('textarea').first().fill('<p>Published on the road.</p>');
  await editor.locator('button:has-text("Save")').click();
  const draft = admin.locator('.blog-author-drafts .blog-post-brief');
  await draft.locator('button:has-text("Publish")').click();
  await draft.waitFor({ state: 'detached' });

  const feed = await fetch(running.server.url + '/wt/blog/feed/');
  assert.equal(feed.status, 200);
  assert.match(feed.headers.get('content-type'), /^application\/rss\+xml/);
  assert.match(await feed.text(), /<item>\s*<title>News from the road<\/title>/);

  await bob.goto(running.server.url + '/blog/all');
  await bob.locator('.archive-month-title').first().waitFor();
  await bob.locator('a:text-is("News from the road")').waitFor();
  await bob.locator('a:text-is("Welcome!")').waitFor();

  for (const [who, page] of Object.entries({ ann, bob, admin }))
    assert.deepEqual(page.problems, [], who);
  assert.doesNotMatch(running.server.output.join(''), new RegExp(running.server.adminPassword));
  for (const page of [ann, bob, admin])
    await page.context().close();
});
