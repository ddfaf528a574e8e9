// Shared set-up of the browser tests: the real server (the orvanta executable) on a free
// loopback port with a temporary application root and configuration, and Chromium driven by
// playwright-core with every request to another host blocked.
import crypto from 'node:crypto';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/// The text of message `key` in a bundle file (a path below the repository, e.g.
/// 'approot/blog_th.xml'), so that tests find what visitors read in either language.
export function message(file, key) {
  const xml = fs.readFileSync(path.join(root, file), 'utf8');
  const escaped = key.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const match = xml.match(new RegExp(`<message id="${escaped}">([^<]*)</message>`));
  if (!match)
    throw new Error(`no message ${key} in ${file}`);
  return match[1].trim();
}

const buildDir = process.env.ORVANTA_BUILD_DIR ?? path.join(root, 'build');
const localHosts = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitUntilServing(url, child, output) {
  for (let attempt = 0; attempt < 300; ++attempt) {
    if (child.exitCode !== null)
      throw new Error(`the server stopped (${child.exitCode}): ${output.join('')}`);
    try {
      const answer = await fetch(url);
      await answer.arrayBuffer();
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error(`the server did not answer at ${url}: ${output.join('')}`);
}

/// Starts the server with a copy of approot/ (its bundles; a fresh database) and a
/// configuration whose session settings are `sessionSettings`, with a fresh administrator
/// password for the new blog (or `adminPassword`) and the configuration properties
/// `properties` (name: value); `args` are added to its command line. Returns {url,
/// adminPassword, output, stop(), crash()}; crash() kills the process without a chance to
/// clean up, as a machine that fails would.
export async function startServer({ sessionSettings = '', properties = {}, args = [],
  adminPassword = crypto.randomBytes(18).toString('base64url') } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvanta-browser-'));
  const approot = path.join(folder, 'approot');
  fs.mkdirSync(approot);
  for (const file of fs.readdirSync(path.join(root, 'approot')))
    if (file.endsWith('.xml') && !file.startsWith('wt_config'))
      fs.copyFileSync(path.join(root, 'approot', file), path.join(approot, file));
  // Servers that share a database (a cluster) are given it by their caller.
  const database = properties['blog-database'] ? null : createPostgresDatabase();
  if (database)
    properties = { ...properties, 'blog-database': database.connection };
  const config = path.join(folder, 'wt_config.xml');
  fs.writeFileSync(config, `<server><application-settings location="*"><session-management>` +
    `<max-new-sessions-per-minute>1000</max-new-sessions-per-minute>${sessionSettings}` +
    `</session-management><log-level>error</log-level><properties>` +
    `<property name="blog-admin-password">${adminPassword}</property>` +
    Object.entries(properties).map(([name, value]) => `<property name="${name}">${value}</property>`).join('') +
    `</properties></application-settings></server>`);
  const port = await freePort();
  const output = [];
  const child = spawn(path.join(buildDir, 'orvanta'), [
    '--docroot', path.join(root, 'docroot'), '--approot', approot, '-c', config,
    '--http-address', '127.0.0.1', '--http-port', String(port), ...args,
  ], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const url = `http://127.0.0.1:${port}`;
  await waitUntilServing(url + '/icons/brelvinlogo.png', child, output);
  return {
    url,
    adminPassword,
    output,
    async crash() {
      child.kill('SIGKILL');
      await exited;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(folder, { recursive: true, force: true });
      database?.drop();
    },
  };
}

/// With ORVANTA_TEST_POSTGRES set to the libpq connection string of a PostgreSQL server's
/// maintenance database (e.g. "host=127.0.0.1 port=5433 user=postgres dbname=postgres"), each
/// server gets a fresh database there instead of the SQLite file: the same tests then run the
/// blog on PostgreSQL. Returns {connection, drop()}, or null when the variable is not set.
function createPostgresDatabase() {
  const maintenance = process.env.ORVANTA_TEST_POSTGRES;
  if (!maintenance)
    return null;
  const name = `browser_${crypto.randomBytes(6).toString('hex')}`;
  const psql = (sql) => {
    const result = spawnSync('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-d', maintenance, '-c', sql],
      { encoding: 'utf8' });
    if (result.status !== 0)
      throw new Error(`psql failed: ${result.stderr}`);
  };
  psql(`create database ${name}`);
  const connection = maintenance.replace(/dbname=\S+/, '') + ` dbname=${name}`;
  return { connection, drop: () => psql(`drop database if exists ${name} with (force)`) };
}

function chromiumPath() {
  if (fs.existsSync('/usr/bin/chromium'))
    return '/usr/bin/chromium';
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate))
      return candidate;
  }
  throw new Error('chromium is not installed (/usr/bin/chromium or on PATH)');
}

/// Launches headless Chromium; with `webgl`, WebGL is drawn in software (for the 3D chart).
export async function launchBrowser({ webgl = false } = {}) {
  const args = ['--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  args.push(...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']));
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

function isLocal(url) {
  try {
    return localHosts.has(new URL(url).hostname);
  } catch {
    return true;
  }
}

/// A new page whose requests to other hosts are blocked and whose console errors, uncaught
/// exceptions and Content-Security-Policy violations are collected in `page.problems` (except
/// the browser's note that a blocked request failed: blocking it is the test's doing).
/// `options` go to the browser context (a locale, say).
export async function openPage(browser, options) {
  const context = await browser.newContext(options);
  await context.route('**/*', (route) => {
    return isLocal(route.request().url()) ? route.continue() : route.abort();
  });
  // Reported by the page itself, so that a violation in any frame or at any time is seen.
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`policy violation: ${e.violatedDirective} blocked ${e.blockedURI || 'inline'}`
        + ` (${e.sourceFile || 'page'}:${e.lineNumber})`);
    });
  });
  const page = await context.newPage();
  page.problems = [];
  page.on('console', (message) => {
    const blocked = message.text().startsWith('Failed to load resource') && !isLocal(message.location().url);
    if (message.type() === 'error' && !blocked)
      page.problems.push(`console: ${message.text()} (${message.location().url})`);
  });
  page.on('pageerror', (error) => page.problems.push(`uncaught: ${error.message}`));
  // A page of ours asks for its scripts after its first paint, so the load event comes before
  // its session starts: goto and reload also wait for the runtime's first event, as a visitor
  // waits for the page to react, when the page is one of ours.
  for (const name of ['goto', 'reload']) {
    const navigate = page[name].bind(page);
    page[name] = async (...args) => {
      const started = page.waitForRequest((r) => new URL(r.url()).pathname.endsWith('/wt-runtime/event'),
        { timeout: 30000 }).catch(() => null);
      const response = await navigate(...args);
      const html = (response?.headers()['content-type'] ?? '').startsWith('text/html');
      if (html && (await response.text()).includes(';boot.nonce='))
        await started;
      return response;
    };
  }
  return page;
}

/// Starts the server (with `options` as for startServer) and a browser before the tests of the
/// calling file and stops both after them. The returned object's `server` (startServer's
/// result) and `browser` are set once the tests run.
export function serverAndBrowserForTests(options) {
  const running = {};
  before(async () => {
    running.server = await startServer(options);
    running.browser = await launchBrowser();
  });
  after(async () => {
    await running.browser?.close();
    await running.server?.stop();
  });
  return running;
}
