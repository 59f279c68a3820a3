// The page in a real browser: headless Chromium (the system's) driven by puppeteer-core picks a
// kind of work with the keyboard, uploads the example thesis and must show the remarks that
// norvelk-check gives for it, each with its places behind a "где" toggle and its link into the
// guide, and save them as the window does. Answers that are not the service's JSON (a proxy's page) are stubbed in the browser.
// Screenshots of the result (desktop and phone width) are left in the output folder for a person
// to look at.
//
//   node page_test.mjs SERVER CHECKER EXAMPLES_DIR OUTPUT_DIR
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';

const [server, checker, examples, out] = process.argv.slice(2);
// puppeteer-core lives in the output folder (npm install there), never in the source tree.
const require = createRequire(path.join(out, 'package.json'));
const puppeteer = require('puppeteer-core');

// Exit status 1 means remarks: the output is what counts.
const expected = JSON.parse(spawnSync(checker, ['--kind', 'bak', '--json', '--', 'thesis.docx'],
                                      { cwd: examples, encoding: 'utf8' }).stdout)[0];

// The places of each remark as the command line words them: the indented lines under it.
const placeLines = [];
spawnSync(checker, ['--kind', 'bak', '--places', '--', 'thesis.docx'], { cwd: examples, encoding: 'utf8' })
  .stdout.split('\n').forEach((line) => {
    if (/^\d+\. /.test(line)) placeLines.push([]);
    else if (line.startsWith('    ') && placeLines.length) placeLines[placeLines.length - 1].push(line.slice(4));
  });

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
  const tips = await page.$$eval('input[name=kind]', (els) => els.map((e) => e.parentElement.title));
  assert.deepEqual(tips, ['', '', '', '', '', 'Курсовой проект', 'Курсовая работа', 'Отчёт по практике']);
  assert.equal(await page.$eval('a[href="/guide"]', (a) => a.textContent), 'Руководство пользователя');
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
  const remarks = await page.$$eval('#remarks li .remark', (els) => els.map((e) => e.textContent));
  assert.equal(title, expected.memo[0]);
  assert.equal(kind, 'Вид работы: ВКР бакалавра');
  assert.deepEqual(remarks, expected.memo.slice(1).map((l) => l.replace(/^\d+\. /, '')));
  assert.equal(await page.$eval('#actions', (e) => e.hidden), false, 'copy and save are offered');
  // Each remark's "где" opens the list of its places, worded as the command line words them, and
  // closes it again.
  assert.equal(placeLines.length, remarks.length);
  assert.ok(placeLines.some((p) => p.length > 0), 'the example has remarks with places');
  const toggles = await page.$$('#remarks > li > button.where');
  assert.equal(toggles.length, remarks.length, 'every remark has its "где"');
  assert.equal(await page.$$eval('#remarks ul.places', (els) => els.filter((e) => !e.hidden).length), 0,
               'places are closed at first');
  for (let i = 0; i < toggles.length; ++i) {
    assert.equal(await toggles[i].evaluate((b) => b.textContent), 'где');
    await toggles[i].click();
    const shown = await page.$eval(`#remarks > li:nth-child(${i + 1})`, (li) => {
      const list = li.querySelector('ul.places');
      return { hidden: list.hidden, expanded: li.querySelector('button.where').getAttribute('aria-expanded'),
               texts: [...list.querySelectorAll('li')].map((e) => e.textContent) };
    });
    assert.equal(shown.hidden, false, `remark ${i + 1}: places shown`);
    assert.equal(shown.expanded, 'true');
    assert.deepEqual(shown.texts, placeLines[i], `remark ${i + 1}: its places`);
  }
  await page.screenshot({ path: path.join(out, 'page-places.png'), fullPage: true });
  await toggles[0].click();
  assert.equal(await page.$eval('#remarks > li:first-child ul.places', (e) => e.hidden), true, 'closed again');
  // Every remark of the example has its entry in the guide.
  const howto = await page.$$eval('#remarks > li', (els) => els.map((e) => {
    const a = e.querySelector('a.howto');
    return a ? { text: a.textContent, href: a.getAttribute('href') } : null;
  }));
  assert.equal(howto.length, remarks.length);
  howto.forEach((h, i) => {
    assert.ok(h, `remark ${i + 1} has no link to the guide`);
    assert.equal(h.text, 'что делать');
    assert.match(h.href, /^\/guide#[a-z0-9-]+$/);
  });
  await page.screenshot({ path: path.join(out, 'page-desktop.png'), fullPage: true });

  // Saved as the window saves: "<name>-замечания.txt", a head naming the work, then the memo.
  const downloads = fs.mkdtempSync(path.join(out, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#save');
  const saved = path.join(downloads, 'thesis-замечания.txt');
  for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) await new Promise((r) => setTimeout(r, 100));
  const savedLines = fs.readFileSync(saved, 'utf8').split('\n');
  assert.equal(savedLines[0], 'Работа: thesis.docx');
  assert.equal(savedLines[1], 'Вид работы: ВКР бакалавра');
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  assert.ok(savedLines[2].startsWith(`Дата проверки: ${two(now.getDate())}.${two(now.getMonth() + 1)}.${now.getFullYear()} `),
            savedLines[2]);
  assert.equal(savedLines[3], '');
  assert.deepEqual(savedLines.slice(4), [...expected.memo, '']);

  // The annotated copy: the same file posted again, the copy saved under the service's name.
  assert.equal(await page.$eval('#annotated', (e) => e.hidden), false, 'the copy is offered');
  await page.click('#annotated');
  const copy = path.join(downloads, 'thesis-замечания.docx');
  for (let i = 0; i < 200 && !fs.existsSync(copy); ++i) await new Promise((r) => setTimeout(r, 100));
  const copyBytes = fs.readFileSync(copy);
  assert.equal(copyBytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04', 'the copy is a DOCX');
  assert.ok(copyBytes.includes('word/comments.xml'), 'the copy holds the remarks as comments');
  fs.rmSync(downloads, { recursive: true, force: true });

  // The guide the links lead to: every remark's link and every contents line finds its anchor.
  const guide = await browser.newPage();
  guide.on('pageerror', (e) => problems.push(String(e)));
  await guide.goto(`http://127.0.0.1:${port}${howto[0].href}`, { waitUntil: 'networkidle0' });
  const ids = new Set(await guide.$$eval('[id]', (els) => els.map((e) => e.id)));
  howto.forEach((h) => assert.ok(ids.has(h.href.split('#')[1]), `the guide has no ${h.href}`));
  const inner = await guide.$$eval('a[href^="#"]', (els) => els.map((a) => decodeURIComponent(a.getAttribute('href').slice(1))));
  assert.ok(inner.length >= 25, 'the contents are links');
  inner.forEach((id) => assert.ok(ids.has(id), `the guide links to #${id}, which it lacks`));
  assert.equal(await guide.evaluate(() => document.querySelector(':target') !== null), true, 'the link lands on its entry');
  await guide.setViewport({ width: 1000, height: 700 });
  await guide.screenshot({ path: path.join(out, 'guide-entry.png') });
  await guide.close();

  // A proxy in front of the service answers with a page of its own: the page goes by the status.
  await page.setRequestInterception(true);
  let stub = null;
  page.on('request', (req) => {
    if (stub && req.url().includes('/api/check')) req.respond(stub);
    else req.continue();
  });
  const proxyAnswers = [
    [413, '<html><head><title>413 Request Entity Too Large</title></head></html>', 'Файл больше допустимого размера.'],
    [502, '<html><body>502 Bad Gateway</body></html>', 'Сервис проверки недоступен.'],
    [504, '<html><body>504 Gateway Time-out</body></html>', 'Сервис проверки недоступен.'],
    [500, '<html><body>500 Internal Server Error</body></html>', 'Проверку не удалось выполнить (код ответа 500).'],
    [200, '<html><body>Sign in</body></html>', 'Проверку не удалось выполнить (код ответа 200).'],
  ];
  for (const [status, body, message] of proxyAnswers) {
    stub = { status, contentType: 'text/html', body };
    await page.$eval('#message', (m) => { m.hidden = true; });
    await page.click('#check');
    await page.waitForSelector('#message:not([hidden])', { timeout: 10000 });
    assert.equal(await page.$eval('#message', (m) => m.textContent), message, `HTML ${status}`);
    assert.equal(await page.$eval('#message', (m) => m.className), 'error', `HTML ${status}`);
  }
  // Remarks whose cause the student would not guess get a tip beside them: a scan, a contents
  // typed as a table.
  stub = {
    status: 200, contentType: 'application/json',
    body: JSON.stringify({
      file: 'scan.pdf', kind: 'bak', outcome: 'remarks',
      memo: ['Файл: scan.pdf',
             '1. *** Документ для проверки на заимствования непригоден!!! Отсутствуют таблицы перекодировки символов в Юникод.',
             '2. * В содержании отсутствуют номера страниц (возможно после содержания идет непонятный для программы заголовок).',
             '3. Размер переплета в параметрах страницы должен равняться нулю.'],
    }),
  };
  await page.click('#check');
  await page.waitForFunction(() => document.querySelector('#result-title').textContent === 'Файл: scan.pdf');
  const shownTips = await page.$$eval('#remarks > li', (els) => els.map((e) => {
    const tip = e.querySelector('.tip');
    return tip ? tip.textContent : '';
  }));
  assert.match(shownTips[0], /скан/);
  assert.match(shownTips[1], /таблицей/);
  assert.equal(shownTips[2], '');
  stub = null;
  await page.setRequestInterception(false);
  // The browser logs each stubbed failure as a resource that failed to load; nothing else may.
  for (let i = problems.length - 1; i >= 0; --i) {
    if (/Failed to load resource: the server responded with a status of (413|502|504|500)/.test(problems[i])) problems.splice(i, 1);
  }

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
