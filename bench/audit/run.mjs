// Lighthouse (its default mobile settings, on Debian's Chromium) on the site's main pages:
// performance, accessibility, best practices and SEO, with the audits that fail. Starts our
// server on a fresh database (as the browser tests do) unless ORVANTA_URL names a running one.
// Given a peer's address (for example WordPress: node bench/audit/run.mjs http://127.0.0.1:8081/),
// it scores the peer's front page in the same run and prints it beside ours.
//
//   node bench/audit/run.mjs [peer-url]
import lighthouse from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';
import { startServer } from '../../tests/browser/harness.mjs';

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const targets = { performance: 98, accessibility: 100, 'best-practices': 100, seo: 100 };

async function audit(chrome, url) {
  const result = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error', onlyCategories: categories });
  const lhr = result.lhr;
  const scores = Object.fromEntries(categories.map((c) => [c, Math.round((lhr.categories[c].score ?? 0) * 100)]));
  const failing = [];
  for (const c of categories)
    for (const ref of lhr.categories[c].auditRefs) {
      const a = lhr.audits[ref.id];
      if (ref.weight > 0 && a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative')
        failing.push(`${c}/${ref.id}`);
    }
  // The metrics behind the performance score, and what Lighthouse says would save the most.
  const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index', 'cumulative-layout-shift']
    .map((id) => `${id.split('-').map((w) => w[0].toUpperCase()).join('')} ${lhr.audits[id].displayValue}`);
  const opportunities = Object.values(lhr.audits)
    .filter((a) => a.details?.type === 'opportunity' && a.score !== null && a.score < 1)
    .map((a) => `${a.id}${a.displayValue ? ` (${a.displayValue})` : ''}`);
  return { scores, failing, metrics, opportunities };
}

const peer = process.argv[2];
let server = null;
let base = process.env.ORVANTA_URL;
if (!base) {
  server = await startServer();
  base = server.url;
}
const sitemap = await (await fetch(base + '/sitemap.xml')).text();
const permalink = sitemap.match(/<loc>[^<]*?(\/blog\/\d{4}\/[^<]+)<\/loc>/)?.[1] ?? '/blog/';
const allPages = ['/', '/th/', '/blog/', permalink, '/expertise', '/contact'];
// AUDIT_PAGES="/,/expertise" audits just those (a quicker look while working on them).
const pages = process.env.AUDIT_PAGES ? process.env.AUDIT_PAGES.split(',').map((p) => (p === 'permalink' ? permalink : p)) : allPages;

const flags = ['--headless=new', '--disable-gpu'];
if (process.getuid && process.getuid() === 0)
  flags.push('--no-sandbox');
const chrome = await chromeLauncher.launch({ chromePath: '/usr/bin/chromium', chromeFlags: flags });
let missed = 0;
try {
  const rows = [];
  for (const path of pages)
    rows.push([path, await audit(chrome, base + path)]);
  if (peer)
    rows.push([`peer ${peer}`, await audit(chrome, peer)]);
  console.log(['page'.padEnd(40), ...categories.map((c) => c.padStart(15))].join(''));
  for (const [name, { scores, failing, metrics, opportunities }] of rows) {
    console.log([name.padEnd(40), ...categories.map((c) => String(scores[c]).padStart(15))].join(''));
    console.log('    ' + metrics.join(', '));
    if (failing.length)
      console.log('    failing: ' + failing.join(', '));
    if (opportunities.length)
      console.log('    opportunities: ' + opportunities.join(', '));
    if (!name.startsWith('peer'))
      missed += categories.filter((c) => scores[c] < targets[c]).length;
  }
  console.log(`targets: performance >= 98, the others 100; missed on our pages: ${missed}`);
} finally {
  await chrome.kill();
  await server?.stop();
}
process.exitCode = missed ? 1 : 0;
