// Comments that came with the page (drawn as HTML, without a widget of their own) as visitors,
// users and the administrator act on them: replying, editing and deleting work on them as on
// comments written in the page, each reader sees only the links he may use, and the page reads
// the same with scripts off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();
const english = (key) => message('approot/blog.xml', key);
const password = 'quiet harbour pencil meadow';

const welcome = (page) => page.locator('.blog-post:not(.blog-post-brief)', {
  has: page.locator('.blog-post-title:text-is("Welcome!")'),
});
// The comment whose own text (not a reply's) is `text`.
const comment = (page, text) => welcome(page).locator('.blog-comment', {
  has: page.locator(`:scope > .blog-comment-text:text-is("${text}")`),
});
const link = (scope, name) => scope.locator(`:scope > .blog-comment-actions .link:text-is("${name}")`);

async function addComment(page, text) {
  await welcome(page).locator('.link:text-is("Add a comment")').click();
  await saveIn(welcome(page), text);
}

async function saveIn(scope, text) {
  const editor = scope.locator('.blog-comment-editor').first();
  await editor.locator('textarea').fill(text);
  await editor.locator('button:has-text("Save")').click();
  await comment(scope.page(), text).waitFor();
}

// Loads the blog again: every comment then comes with the page, drawn as HTML.
async function reload(page) {
  await page.goto(running.server.url + '/blog/');
  await welcome(page).locator('.blog-comment-root').waitFor();
  assert.equal(await welcome(page).locator('.blog-comment[id]').count(), 0, 'no comment has a widget');
}

async function texts(page) {
  return welcome(page).locator('.blog-comment-text').allTextContents();
}

// Logs in, unless the page still has the login of before it was loaded again.
const logIn = (page, name, secret) => logInToBlog(page, name, secret, { unlessLoggedIn: true });

async function register(page, name) {
  await page.click('.blog-status .link:has-text("Register")');
  const registration = page.locator('.Wt-auth-registration-form');
  await registration.getByLabel('User name').fill(name);
  await registration.getByLabel('New password').fill(password);
  await registration.getByLabel('Repeat the password').fill(password);
  await registration.locator('button:has-text("Register")').click();
  await page.locator('.link:text-is("Log out")').waitFor();
}

test('a visitor replies to comments that came with the page, and has nothing else to click', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await addComment(page, 'Visitor one');
  await addComment(page, 'Visitor two');
  await addComment(page, 'Visitor three');
  await reload(page);
  const before = await texts(page);
  assert.deepEqual(before.slice(0, 3), ['Visitor three', 'Visitor two', 'Visitor one']);

  for (const text of before) {
    assert.equal(await link(comment(page, text), 'Reply').count(), 1, text);
    assert.equal(await link(comment(page, text), 'Edit').count(), 0, text);
    assert.equal(await link(comment(page, text), 'Delete').count(), 0, text);
  }

  // The middle one answered: it stays in its place, the answer below it, the count follows.
  await link(comment(page, 'Visitor two'), 'Reply').click();
  await saveIn(comment(page, 'Visitor two'), 'An answer to two');
  assert.equal(await comment(page, 'An answer to two').locator('.blog-comment-author').textContent(), 'anonymous');
  assert.equal(await comment(page, 'Visitor two').locator('.blog-comment', { hasText: 'An answer to two' }).count(), 1);
  const after = await texts(page);
  assert.deepEqual(after.filter((t) => t !== 'An answer to two'), before);
  assert.match(await welcome(page).locator('.blog-post-meta').textContent(), new RegExp(`${before.length + 1} comments`));

  // Two levels down, after another reload.
  await reload(page);
  await link(comment(page, 'An answer to two'), 'Reply').click();
  await saveIn(comment(page, 'An answer to two'), 'Deeper still');
  assert.equal(await comment(page, 'An answer to two').locator('.blog-comment', { hasText: 'Deeper still' }).count(), 1);
  assert.equal(page.url(), running.server.url + '/blog/', 'the links lead nowhere by themselves');

  assert.deepEqual(page.problems, []);
  await page.close();
});

test('without scripts the comments read the same, with their replies in place', async () => {
  const page = await openPage(running.browser, { javaScriptEnabled: false });
  await page.goto(running.server.url + '/blog/');
  const nested = comment(page, 'Visitor two').locator('.blog-comment', {
    has: page.locator(':scope > .blog-comment-text:text-is("Deeper still")'),
  });
  assert.equal(await nested.count(), 1);
  assert.equal(await comment(page, 'Visitor one').locator('.blog-comment-author').textContent(), 'anonymous');
  assert.equal(await link(comment(page, 'Visitor one'), 'Edit').count(), 0);
  await page.close();
});

test('a user edits and deletes his own comment that came with the page, and only his', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await register(page, 'rita');
  await addComment(page, 'Rita writes');
  await reload(page);
  await logIn(page, 'rita', password);

  const own = comment(page, 'Rita writes');
  assert.equal(await own.locator('.blog-comment-author').textContent(), 'rita');
  assert.equal(await link(own, 'Edit').count(), 1);
  assert.equal(await link(own, 'Delete').count(), 1);
  assert.equal(await link(comment(page, 'Visitor one'), 'Edit').count(), 0);
  assert.equal(await link(comment(page, 'Visitor one'), 'Delete').count(), 0);

  await link(own, 'Edit').click();
  const editor = welcome(page).locator('.blog-comment-editor');
  assert.equal(await editor.locator('textarea').inputValue(), 'Rita writes');
  await editor.locator('textarea').fill('Rita rewrites <code>x < y</code>');
  await editor.locator('button:has-text("Save")').click();
  const edited = welcome(page).locator('.blog-comment', { has: page.locator(':scope > .blog-comment-text pre') });
  await edited.waitFor();
  assert.equal(await edited.locator(':scope > .blog-comment-text pre').textContent(), 'x < y');

  // Drawn with the page, the text is the same markup.
  const shown = await edited.locator(':scope > .blog-comment-text').innerHTML();
  await reload(page);
  const drawn = welcome(page).locator('.blog-comment', { has: page.locator(':scope > .blog-comment-text pre') });
  assert.equal(await drawn.locator(':scope > .blog-comment-text').innerHTML(), shown);
  await link(drawn, 'Delete').click();
  await drawn.locator(`button:text-is("${english('delete-confirm')}")`).click();
  const deleted = welcome(page).locator('.blog-comment', { has: page.locator(':scope > .blog-comment-text .comment-deleted') });
  await deleted.waitFor();
  assert.equal(await deleted.locator('.blog-comment-author').textContent(), 'rita');
  assert.equal(await link(deleted, 'Edit').count(), 0);
  assert.equal(await link(deleted, 'Delete').count(), 0);

  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the administrator edits any comment that came with the page, and deletes those on his post', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await logIn(page, 'admin', running.server.adminPassword);
  const visitors = comment(page, 'Visitor one');
  await link(visitors, 'Edit').waitFor();
  await reload(page);
  assert.equal(await link(comment(page, 'Visitor one'), 'Edit').count(), 1);
  assert.equal(await link(comment(page, 'Visitor one'), 'Delete').count(), 1, 'the post is his');

  await link(comment(page, 'Visitor one'), 'Edit').click();
  const editor = welcome(page).locator('.blog-comment-editor');
  await editor.locator('textarea').fill('Visitor one, tidied');
  await editor.locator('button:has-text("Save")').click();
  await comment(page, 'Visitor one, tidied').waitFor();
  assert.equal(await comment(page, 'Visitor one, tidied').locator('.blog-comment-author').textContent(), 'anonymous');

  await reload(page);
  const deep = comment(page, 'Deeper still');
  await link(deep, 'Delete').click();
  await deep.locator(`button:text-is("${english('delete-keep')}")`).click();
  await link(deep, 'Delete').waitFor({ state: 'visible' });
  await link(deep, 'Delete').click();
  await deep.locator(`button:text-is("${english('delete-confirm')}")`).click();
  await comment(page, 'An answer to two').locator('.comment-deleted').waitFor();

  // Logged out, the same page loses the links again.
  await page.click('.link:text-is("Log out")');
  await page.locator('.blog-status .link:text-is("Log in")').waitFor();
  assert.equal(await welcome(page).locator('.blog-comment-actions .link:text-is("Edit")').count(), 0);
  assert.equal(await welcome(page).locator('.blog-comment-actions .link:text-is("Delete")').count(), 0);

  assert.deepEqual(page.problems, []);
  await page.close();
});

test('readers of one thread at once each see their own links, and what the others wrote once they move on', async () => {
  const chief = await openPage(running.browser);
  const visitor = await openPage(running.browser);
  await chief.goto(running.server.url + '/blog/');
  await logIn(chief, 'admin', running.server.adminPassword);
  await reload(chief);
  await reload(visitor);
  assert.equal(await link(comment(chief, 'Visitor three'), 'Edit').count(), 1);
  assert.equal(await link(comment(visitor, 'Visitor three'), 'Edit').count(), 0);

  // Written in the visitor's page: the administrator's page shows it after a click to the
  // author's posts, with his links on it; the visitor's reloaded page without them.
  await addComment(visitor, 'Written meanwhile');
  await welcome(chief).locator('.blog-post-meta a').first().click();
  await comment(chief, 'Written meanwhile').waitFor();
  assert.equal(await link(comment(chief, 'Written meanwhile'), 'Edit').count(), 1);
  assert.equal(await link(comment(chief, 'Written meanwhile'), 'Delete').count(), 1);
  await reload(visitor);
  assert.equal(await link(comment(visitor, 'Written meanwhile'), 'Edit').count(), 0);
  assert.equal(await link(comment(visitor, 'Written meanwhile'), 'Reply').count(), 1);

  // Edited by the administrator: the visitor's page shows the new text once it moves on.
  await link(comment(chief, 'Written meanwhile'), 'Edit').click();
  const editor = welcome(chief).locator('.blog-comment-editor');
  await editor.locator('textarea').fill('Written meanwhile, and tidied');
  await editor.locator('button:has-text("Save")').click();
  await comment(chief, 'Written meanwhile, and tidied').waitFor();
  await welcome(visitor).locator('.blog-post-meta a').first().click();
  await comment(visitor, 'Written meanwhile, and tidied').waitFor();
  assert.equal(await comment(visitor, 'Written meanwhile').count(), 0);

  assert.deepEqual(chief.problems, []);
  assert.deepEqual(visitor.problems, []);
  await chief.close();
  await visitor.close();
});
