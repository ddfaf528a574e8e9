// Two people whose actions collide on the real site: what the one whose action came too late
// reads, and that his page goes on working afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();

// A post in its full form.
const post = (page, title) => page.locator('.blog-post:not(.blog-post-brief)', { has: page.locator(`.blog-post-title:text-is("${title}")`) });

async function logInAsAdministrator(page) {
  await page.goto(running.server.url + '/blog/');
  await logInToBlog(page, 'admin', running.server.adminPassword);
}

async function publishPost(author, title) {
  await author.click('.link:text-is("Author panel")');
  await author.click('button:has-text("Write a new post")');
  const editor = author.locator('.blog-post-edit');
  await editor.locator('input').fill(title);
  await editor.locator('textarea').first().fill('<p>Soon gone.</p>');
  await editor.locator('button:has-text("Save")').click();
  const draft = author.locator('.blog-author-drafts .blog-post-brief', { hasText: title });
  await draft.locator('button:has-text("Publish")').click();
  // Published, the post leaves the drafts.
  await draft.waitFor({ state: 'detached' });
}

async function deletePost(page, title) {
  const shown = post(page, title);
  await shown.locator('.blog-post-actions button:text-is("Delete")').click();
  await shown.locator(`.blog-delete-question button:text-is("${message('approot/blog.xml', 'delete-confirm')}")`).click();
  await shown.waitFor({ state: 'detached' });
}

// Opens a post from the archive, in the page's own session (a new page load would start a new
// session, logged out).
async function openFromArchive(page, title) {
  await page.click('a:text-is("Archive")');
  await page.click(`a:text-is("${title}")`);
  await post(page, title).waitFor();
}

async function pageStillWorks(page) {
  await page.click('a:text-is("Archive")');
  await page.locator('.archive-title').waitFor();
}

test('a comment saved after its post was deleted is refused with a message', async () => {
  const author = await openPage(running.browser);
  await logInAsAdministrator(author);
  await publishPost(author, 'Short lived');

  const visitor = await openPage(running.browser);
  await visitor.goto(running.server.url + '/blog/');
  const shown = post(visitor, 'Short lived');
  await shown.locator('.link:text-is("Add a comment")').click();
  await shown.locator('.blog-comment-editor textarea').fill('Am I too late?');

  await openFromArchive(author, 'Short lived');
  await deletePost(author, 'Short lived');

  await shown.locator('.blog-comment-editor button:has-text("Save")').click();
  await shown.locator('.blog-comment-editor', { hasText: message('approot/blog.xml', 'comment-post-gone') }).waitFor();
  assert.equal(await shown.locator('.blog-comment-editor textarea').inputValue(), 'Am I too late?');
  await pageStillWorks(visitor);

  assert.deepEqual(author.problems, []);
  assert.deepEqual(visitor.problems, []);
  await author.close();
  await visitor.close();
});

test('an action that fails on the server shows a notice, and the page goes on working', async () => {
  const editing = await openPage(running.browser);
  await logInAsAdministrator(editing);
  await publishPost(editing, 'Edited and deleted');
  await openFromArchive(editing, 'Edited and deleted');
  const shown = post(editing, 'Edited and deleted');
  await shown.locator('button:has-text("Edit")').click();
  await editing.locator('.blog-post-edit input').fill('Edited too late');

  // The same account in another tab deletes the post meanwhile.
  const deleting = await openPage(running.browser);
  await logInAsAdministrator(deleting);
  await openFromArchive(deleting, 'Edited and deleted');
  await deletePost(deleting, 'Edited and deleted');

  await editing.locator('.blog-post-edit button:has-text("Save")').click();
  const notice = editing.locator('#Wt-notice[role="alert"]');
  await notice.waitFor();
  assert.equal(await notice.textContent(), message('toolkit/resources/wt.xml', 'Wt.WApplication.event-failed'));
  await pageStillWorks(editing);
  await notice.click();
  await notice.waitFor({ state: 'detached' });

  assert.deepEqual(editing.problems, []);
  assert.deepEqual(deleting.problems, []);
  await editing.close();
  await deleting.close();
});
