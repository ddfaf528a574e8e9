// The blog as its administrator works with it in the browser: the role editor's address
// opened directly asks to log in, the author panel follows what he does, deleting a post or a
// comment asks first, and Enter in the user search searches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serverAndBrowserForTests, openPage, message, root } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();

// The text a visitor reads of a message that holds markup (its tags dropped).
function shownText(file, key) {
  const xml = fs.readFileSync(path.join(root, file), 'utf8');
  const match = xml.match(new RegExp(`<message id="${key}">([\\s\\S]*?)</message>`));
  assert.ok(match, `no message ${key} in ${file}`);
  return match[1].replace(/<[^>]*>/g, '').trim();
}

const english = (key) => message('approot/blog.xml', key);

// A post in its full form, by title.
const post = (page, title) => page.locator('.blog-post:not(.blog-post-brief)', {
  has: page.locator(`.blog-post-title:text-is("${title}")`),
});

async function counts(page) {
  return (await page.locator('.blog-author-counts').textContent()).replace(/\s+/g, ' ').trim();
}

test('the role editor opened directly asks a visitor to log in, in both languages', async () => {
  const page = await openPage(running.browser);
  for (const [prefix, file] of [['', 'approot/blog.xml'], ['/th', 'approot/blog_th.xml']]) {
    await page.goto(`${running.server.url}${prefix}/blog/edituser/1`);
    const warning = page.locator('.blog-warning');
    await warning.waitFor({ state: 'visible' });
    assert.equal((await warning.textContent()).trim(), shownText(file, 'blog-mustlogin'));
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the author panel follows drafts, publishing and deleting; deleting asks first', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await logInToBlog(page, 'admin', running.server.adminPassword);
  await page.click('.link:text-is("Author panel")');
  await page.waitForFunction(() => document.querySelector('.blog-author-counts') !== null);
  assert.match(await counts(page), /Published posts: 1 · Drafts: 0/);

  // A saved draft is counted and listed.
  await page.click('button:has-text("Write a new post")');
  const editor = page.locator('.blog-post-edit');
  await editor.locator('input').fill('Panel draft');
  await editor.locator('button:has-text("Save")').click();
  await page.waitForFunction(() => /Drafts: 1/.test(document.querySelector('.blog-author-counts').textContent));
  const draft = page.locator('.blog-author-drafts .blog-post', { hasText: 'Panel draft' });
  await draft.waitFor();

  // Published, it leaves the drafts.
  await draft.locator('button:has-text("Publish")').click();
  await draft.waitFor({ state: 'detached' });
  assert.match(await counts(page), /Published posts: 2 · Drafts: 0/);
  assert.equal(await page.locator('.blog-author-drafts .blog-post').count(), 0);

  // Deleting the post on the front page asks; "No" keeps it, "Yes" deletes it.
  await page.goto(running.server.url + '/blog/');
  const published = post(page, 'Panel draft');
  await published.waitFor();
  await published.locator('.blog-post-actions button:text-is("Delete")').click();
  const question = published.locator('.blog-delete-question');
  await question.waitFor({ state: 'visible' });
  assert.match(await question.textContent(), new RegExp(english('delete-post-question').replace('?', '\\?')));
  await question.locator(`button:text-is("${english('delete-keep')}")`).click();
  await question.waitFor({ state: 'hidden' });
  await published.locator('.blog-post-actions button:text-is("Delete")').click();
  await question.locator(`button:text-is("${english('delete-confirm')}")`).click();
  await published.waitFor({ state: 'detached' });
  await page.reload();
  await post(page, 'Welcome!').waitFor();
  assert.equal(await post(page, 'Panel draft').count(), 0);

  // A comment of his own: deleting it asks, and the deleted comment keeps no Edit or Delete.
  const welcome = post(page, 'Welcome!');
  await welcome.locator('.link:text-is("Add a comment")').click();
  await welcome.locator('.blog-comment-editor textarea').fill('To be taken back');
  await welcome.locator('.blog-comment-editor button:has-text("Save")').click();
  const comment = welcome.locator('.blog-comment', { hasText: 'To be taken back' });
  await comment.waitFor();
  await comment.locator('.blog-comment-actions .link:text-is("Delete")').click();
  await comment.locator(`button:text-is("${english('delete-confirm')}")`).click();
  const deleted = welcome.locator('.blog-comment', { has: page.locator('.comment-deleted') });
  await deleted.waitFor();
  assert.equal(await deleted.locator('.blog-comment-actions .link:text-is("Edit")').count(), 0);
  assert.equal(await deleted.locator('.blog-comment-actions .link:text-is("Delete")').count(), 0);
  assert.equal(await deleted.locator('.blog-comment-actions button').count(), 0);
  assert.equal(await welcome.locator('.blog-comment-text:has-text("To be taken back")').count(), 0);

  assert.deepEqual(page.problems.filter((p) => !p.includes('/chat.js')), []);
  await page.close();
});

test('Enter in the user search field searches', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  await logInToBlog(page, 'admin', running.server.adminPassword);
  await page.click('.link:text-is("Users")');
  const names = page.locator('.blog-user-names');
  await names.locator('.link:text-is("admin")').waitFor();

  const search = page.locator('.blog-user-search input');
  await search.fill('nobody here');
  await search.press('Enter');
  await names.locator(`text=${shownText('approot/blog.xml', 'no-users-found')}`).waitFor();
  assert.equal(await names.locator('.link').count(), 0);

  await search.fill('adm');
  await search.press('Enter');
  await names.locator('.link:text-is("admin")').waitFor();
  assert.deepEqual(page.problems.filter((p) => !p.includes('/chat.js')), []);
  await page.close();
});
