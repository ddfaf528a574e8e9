// The blog as its visitors see it on the real site: the administrator logs in, writes a post
// and publishes it; a visitor in another browser context finds it on the front page and in the
// archive and replies without an account; the administrator then sees the post's comment count
// change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowserForTests, openPage, message } from './harness.mjs';
import { logInToBlog } from './blog.mjs';

const running = serverAndBrowserForTests();

// A post in its full form.
const post = (page, title) => page.locator('.blog-post:not(.blog-post-brief)', { has: page.locator(`.blog-post-title:text-is("${title}")`) });

test('a published post reaches visitors, and their replies reach its author', async () => {
  const author = await openPage(running.browser);
  await author.goto(running.server.url + '/blog/');
  await post(author, 'Welcome!').waitFor();

  await logInToBlog(author, 'admin', running.server.adminPassword);
  await author.locator('.link:text-is("Users")').waitFor();
  assert.ok(await author.locator('.link:text-is("Log in")').isHidden());

  await author.click('.link:text-is("Author panel")');
  await author.click('button:has-text("Write a new post")');
  const editor = author.locator('.blog-post-edit');
  await editor.locator('input').fill('Browser post');
  await editor.locator('textarea').first().fill('<p>Written in a browser.</p>');
  await editor.locator('button:has-text("Save")').click();
  const draft = author.locator('.blog-author-drafts .blog-post-brief');
  await draft.locator('button:has-text("Publish")').click();
  // Published, the post leaves the drafts.
  await draft.waitFor({ state: 'detached' });

  const visitor = await openPage(running.browser);
  await visitor.goto(running.server.url + '/blog/');
  await post(visitor, 'Browser post').waitFor();
  assert.match(await post(visitor, 'Browser post').locator('.blog-post-meta').textContent(), /0 comments/);

  await visitor.click('a:text-is("Archive")');
  await visitor.locator('.archive-month-title').first().waitFor();
  await visitor.click('a:text-is("Browser post")');
  await visitor.waitForURL(/\/blog\/\d{4}\/\d{2}\/\d{2}\/browser_post$/);
  const single = post(visitor, 'Browser post');
  await single.locator('.link:text-is("Add a comment")').click();
  await single.locator('.blog-comment-editor textarea').fill('Nice one!\n\nFrom a visitor.');
  await single.locator('.blog-comment-editor button:has-text("Save")').click();
  const comment = single.locator('.blog-comment');
  await comment.locator('.blog-comment-text:has-text("Nice one!")').waitFor();
  assert.equal(await comment.locator('.blog-comment-author').textContent(), 'anonymous');
  assert.match(await single.locator('.blog-post-meta').textContent(), /1 comment\b/);

  await author.click('a:text-is("Archive")');
  await author.click('a:text-is("Browser post")');
  await author.waitForURL(/browser_post$/);
  assert.match(await post(author, 'Browser post').locator('.blog-post-meta').textContent(), /1 comment\b/);
  await post(author, 'Browser post').locator('.blog-comment-text:has-text("Nice one!")').waitFor();

  assert.deepEqual(author.problems, []);
  assert.deepEqual(visitor.problems, []);
  assert.doesNotMatch(running.server.output.join(''), new RegExp(running.server.adminPassword));
  await author.close();
  await visitor.close();
});

test('switching to Thai keeps the blog and moves it under /th/blog/', async () => {
  const thai = {
    blog: message('approot/orvanta_th.xml', 'blog'),
    login: message('approot/blog_th.xml', 'login'),
    archive: message('approot/blog_th.xml', 'archive'),
  };
  const page = await openPage(running.browser);
  await page.goto(running.server.url + '/blog/all');
  await page.locator('.archive-month-title').first().waitFor();
  await page.evaluate(() => { window.stillTheSamePage = true; });

  // The switch leads to the language's own start; the menu, and the blog with it, now live
  // below it.
  await page.click('#top_languages a:text-is("Thai")');
  await page.waitForFunction(() => window.location.pathname === '/th/');
  await page.click(`.navbar-nav a:text-is("${thai.blog}")`);
  await page.waitForFunction(() => window.location.pathname === '/th/blog');
  await page.locator(`.link:text-is("${thai.login}")`).waitFor();
  await page.click(`a:text-is("${thai.archive}")`);
  await page.waitForFunction(() => window.location.pathname === '/th/blog/all');
  await page.locator('.archive-month-title').first().waitFor();
  assert.equal(await page.locator('a[href^="/blog/"]').count(), 0);
  assert.ok(await page.locator('a[href^="/th/blog/20"]').count() > 0);
  assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
  assert.deepEqual(page.problems, []);
  await page.close();
});
