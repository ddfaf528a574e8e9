// Logging into the blog as a visitor does: through the login form of its status bar.

// Logs `name` in with `password` on `page`, which shows the blog. The form is opened by its
// link unless it is open already (it stays open after a refused password). "Remember me" is
// set to `rememberMe`. With `unlessLoggedIn`, a page still logged in (a reload that kept its
// login) is left as it is. Waits until the page is logged in, unless `waitForLogin` is false
// (for a login meant to be refused: the caller checks what the page says instead).
export async function logInToBlog(page, name, password,
  { rememberMe = false, unlessLoggedIn = false, waitForLogin = true } = {}) {
  const logInLink = page.locator('.blog-status .link:text-is("Log in")');
  const logOutLink = page.locator('.blog-status .link:text-is("Log out")');
  const nameField = page.locator('input[placeholder="login"]');
  // The status bar is drawn once the page has started; until then neither link shows.
  await logInLink.or(logOutLink).or(nameField).filter({ visible: true }).first().waitFor();
  if (unlessLoggedIn && await logOutLink.isVisible())
    return;
  if (await logInLink.isVisible())
    await logInLink.click();
  await nameField.fill(name);
  await page.fill('input[placeholder="password"]', password);
  await page.getByLabel('Remember me').setChecked(rememberMe);
  await page.click('.blog-login button:has-text("Log in")');
  if (waitForLogin)
    await logOutLink.waitFor();
}
