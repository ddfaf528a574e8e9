// The posts of the blog's pages come as HTML drawn once for every reader who may not change
// them: the page works on them as on widgets (the author's link stays in the page, a comment
// link opens its editor), their author gets his buttons, and without scripts the links are
// plain links.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();

const welcome = (page) => page.locator('.blog-post:not(.blog-post-brief)', {
  has: page.locator('.blog-post-title:text-is("Welcome!")'),
});

test('a visitor follows the author link of a drawn post without leaving the page', async () => {
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/');
  assert.equal(await welcome(page).locator('[data-wt-s]').count(), 0, 'no widget in the post');
  assert.equal(await welcome(page).locator('button').count(), 0, 'no buttons for a visitor');
  await page.evaluate(() => { window.stillHere = true; });
  await welcome(page).locator('.blog-post-meta a:text-is("admin")').click();
  await page.waitForURL(/\/blog\/author\/admin$/);
  await welcome(page).waitFor();
  assert.equal(await page.evaluate(() => window.stillHere), true, 'the page was not loaded again');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the author of a drawn post gets his buttons once logged in, and a reply link opens its editor', async () => {
  const visitor = await openPage(running.browser);
  await visitor.goto(running.server.url + '/blog/');
  await welcome(visitor).locator('.link:text-is("Add a comment")').click();
  await welcome(visitor).locator('.blog-comment-editor textarea').waitFor();

  const author = await openPage(running.browser);
  await author.goto(running.server.url + '/blog/');
  assert.equal(await welcome(author).locator('button:has-text("Edit")').count(), 0);
  await logInToBlog(author, 'admin', running.server.adminPassword);
  for (const name of ['Unpublish', 'Edit', 'Delete'])
    await welcome(author).locator(`.blog-post-actions button:has-text("${name}")`).waitFor();
  await welcome(author).locator('.blog-post-actions button:has-text("Edit")').click();
  await author.locator('.blog-post-edit input').waitFor();
  assert.deepEqual([...visitor.problems, ...author.problems], []);
  await visitor.close();
  await author.close();
});

test('without scripts a drawn post reads the same and its author link loads the page', async () => {
  const page = await openPage(running.browser, { javaScriptEnabled: false });
  await page.goto(running.server.url + '/blog/');
  assert.match(await welcome(page).locator('.blog-post-meta').textContent(), /\d+ comments?/);
  assert.equal(await welcome(page).locator('.blog-comment-add .link').textContent(), 'Add a comment');
  await welcome(page).locator('.blog-post-meta a:text-is("admin")').click();
  await page.waitForURL(/\/blog\/author\/admin$/);
  await welcome(page).waitFor();
  await page.close();
});
