// The page in a real browser: headless Chromium (the system's) driven by puppeteer-core picks a
// kind of work with the keyboard, uploads the example thesis and must show the remarks that
// norvelk-check gives for it. Screenshots of the result (desktop and phone width) are left in
// the output folder for a person to look at.
//
//   node page_test.mjs SERVER CHECKER EXAMPLES_DIR OUTPUT_DIR
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import assert from 'node:assert/strict';

const [server, checker, examples, out] = process.argv.slice(2);
// puppeteer-core lives in the output folder (npm install there), never in the source tree.
const require = createRequire(path.join(out, 'package.json'));
const puppeteer = require('puppeteer-core');

// Exit status 1 means remarks: the output is what counts.
const expected = JSON.parse(spawnSync(checker, ['--kind', 'bak', '--json', '--', 'thesis.docx'],
                                      { cwd: examples, encoding: 'utf8' }).stdout)[0];

const proc = spawn(server, ['--listen', '127.0.0.1:0', '--checker', checker], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
  proc.stdout.on('data', (d) => {
    const m = /listening on .*:(\d+)/.exec(d.toString());
    if (m) resolve(Number(m[1]));
  });
  proc.on('exit', () => reject(new Error('server ended')));
});

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  const problems = [];
  // A page that breaks its own security policy or fails a script shows it here.
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'networkidle0' });

  const captions = await page.$$eval('input[name=kind]', (els) => els.map((e) => e.parentElement.textContent.trim()));
  assert.deepEqual(captions, ['ВКР бакалавра', 'ВКР магистра', 'ВКР специалиста', 'НКР аспиранта',
                              'НИР', 'КуП', 'КуР', 'Пр']);
  assert.equal(await page.$eval('#check', (b) => b.disabled), true, 'nothing to check yet');

  // The kind by keyboard: focus the first button and press Space.
  await page.focus('input[value=bak]');
  await page.keyboard.press('Space');
  const input = await page.$('#file');
  await input.uploadFile(path.join(examples, 'thesis.docx'));
  await page.focus('#check');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#remarks li', { timeout: 60000 });

  const title = await page.$eval('#result-title', (e) => e.textContent);
  const kind = await page.$eval('#result-kind', (e) => e.textContent);
  const remarks = await page.$$eval('#remarks li', (els) => els.map((e) => e.textContent));
  assert.equal(title, expected.memo[0]);
  assert.equal(kind, 'Вид работы: ВКР бакалавра');
  assert.deepEqual(remarks, expected.memo.slice(1).map((l) => l.replace(/^\d+\. /, '')));
  assert.equal(await page.$eval('#actions', (e) => e.hidden), false, 'copy and save are offered');
  await page.screenshot({ path: path.join(out, 'page-desktop.png'), fullPage: true });

  // A phone: nothing wider than the screen.
  await page.setViewport({ width: 375, height: 740 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `page is ${overflow}px wider than a phone`);
  await page.screenshot({ path: path.join(out, 'page-phone.png'), fullPage: true });

  assert.deepEqual(problems, []);
  console.log(`ok: ${remarks.length} remarks shown for ${title}`);
} finally {
  await browser.close();
  proc.kill('SIGTERM');
}
