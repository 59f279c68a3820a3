'use strict';
// The page of the check service: the kinds of work come from the service (the same list as the
// window's buttons), the file goes to /api/check, the answer is shown as the window shows it.
(function () {
  const $ = (id) => document.getElementById(id);
  const form = $('form'), fileInput = $('file'), drop = $('drop'), checkButton = $('check');
  let chosen = null;      // the file to check
  let kindCaptions = {};  // name -> caption
  let lastText = '';      // the remarks as plain text, for copying
  let lastSaved = '';     // the file of saved remarks: a head naming the work, then the remarks
  let lastName = 'remarks';
  let lastChecked = null; // the file and kind of the last check, for its annotated copy
  let anchors = [];       // where the guide explains each remark: {anchor, begins, tip}
  // The full names of the kinds whose captions are abbreviations, as the window's tool tips give them.
  const fullNames = { kyp: 'Курсовой проект', kyr: 'Курсовая работа', pr: 'Отчёт по практике' };

  // The row of the longest beginning the remark starts with (the window looks remarks up alike).
  function anchorOf(remark) {
    let best = null;
    anchors.forEach((row) => {
      if (row.begins && remark.startsWith(row.begins) && (!best || row.begins.length > best.begins.length)) best = row;
    });
    return best;
  }
  // What to say when the answer is not the service's JSON: a proxy in front of it answers with a
  // page of its own (an upload over its limit, the service down or too slow).
  function statusMessage(status) {
    if (status === 413) return 'Файл больше допустимого размера.';
    if (status === 502 || status === 503 || status === 504) return 'Сервис проверки недоступен.';
    return 'Проверку не удалось выполнить (код ответа ' + status + ').';
  }
  function two(n) { return String(n).padStart(2, '0'); }
  // The same head as the window's file of saved remarks.
  function savedHead(file, kindCaption, when) {
    const date = two(when.getDate()) + '.' + two(when.getMonth() + 1) + '.' + when.getFullYear() + ' ' +
      two(when.getHours()) + ':' + two(when.getMinutes());
    return 'Работа: ' + file + '\nВид работы: ' + kindCaption + '\nДата проверки: ' + date + '\n\n';
  }

  function selectedKind() {
    const r = form.querySelector('input[name="kind"]:checked');
    return r ? r.value : '';
  }
  function update() {
    checkButton.disabled = !(selectedKind() && chosen);
    $('drop-text').textContent = chosen ? 'Файл: ' + chosen.name
      : 'Перетащите сюда файл работы в формате DOCX или PDF или нажмите, чтобы выбрать его';
  }

  fetch('/api/kinds').then((r) => r.json()).then((info) => {
    const set = $('kinds');
    $('kinds-loading').remove();
    info.kinds.forEach((k) => {
      kindCaptions[k.name] = k.caption;
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'radio'; input.name = 'kind'; input.value = k.name;
      input.addEventListener('change', update);
      label.append(input, ' ' + k.caption);
      if (fullNames[k.name]) label.title = fullNames[k.name];
      set.append(label);
    });
  }).catch(() => { $('kinds-loading').textContent = 'Сервис проверки недоступен.'; });
  // Without the table the remarks are shown all the same, only without their links to the guide.
  fetch('/guide-anchors.json').then((r) => r.json()).then((rows) => { anchors = rows; }).catch(() => {});

  fileInput.addEventListener('change', () => { chosen = fileInput.files[0] || null; update(); });
  ['dragenter', 'dragover'].forEach((t) => drop.addEventListener(t, (e) => {
    e.preventDefault(); drop.classList.add('over');
  }));
  ['dragleave', 'drop'].forEach((t) => drop.addEventListener(t, () => drop.classList.remove('over')));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    const files = e.dataTransfer.files;
    if (files.length !== 1) { showMessage('Перетащите один файл...', false); return; }
    chosen = files[0];
    update();
  });

  function resetResult() {
    $('result').hidden = false;
    $('message').hidden = true;
    $('clean').hidden = true;
    $('actions').hidden = true;
    $('remarks').replaceChildren();
    $('copied').textContent = '';
    $('copied').className = '';
  }
  function showMessage(text, isError) {
    resetResult();
    $('result-title').textContent = chosen ? 'Файл: ' + chosen.name : '';
    $('result-kind').textContent = kindCaptions[selectedKind()] || '';
    const m = $('message');
    m.textContent = text;
    m.className = isError ? 'error' : '';
    m.hidden = false;
  }
  // A remark's places, worded as the command line words them, behind a "где" toggle; null for a
  // remark the answer has no record of.
  let placesShown = 0;
  function placesList(record) {
    if (!record) return null;
    const texts = (record.places || []).map((p) => p.text || '');
    if (record.scope === 'document') texts.unshift('весь документ');
    if (!texts.length) return null;
    const list = document.createElement('ul');
    list.className = 'places';
    list.id = 'places-' + (++placesShown);
    list.hidden = true;
    texts.forEach((t) => {
      const item = document.createElement('li');
      item.textContent = t;
      list.append(item);
    });
    const toggle = document.createElement('button');
    toggle.type = 'button';
    toggle.className = 'where';
    toggle.textContent = 'где';
    toggle.title = 'Где это в работе';
    toggle.setAttribute('aria-expanded', 'false');
    toggle.setAttribute('aria-controls', list.id);
    toggle.addEventListener('click', () => {
      list.hidden = !list.hidden;
      toggle.setAttribute('aria-expanded', String(!list.hidden));
    });
    return { toggle, list };
  }
  function showResult(kind, result) {
    resetResult();
    const memo = result.memo || [];
    $('result-title').textContent = memo.length ? memo[0] : 'Файл: ' + result.file;
    $('result-kind').textContent = 'Вид работы: ' + (kindCaptions[kind] || kind);
    if (result.outcome === 'message') {
      showMessage(result.message.text, result.message.icon === 'error');
      return;
    }
    const lines = memo.slice(1);
    if (result.outcome === 'clean') {
      $('clean').textContent = lines.join('\n');
      $('clean').hidden = false;
    } else {
      const records = {}; // number -> the remark's record with its places
      (result.remarks || []).forEach((r) => { records[r.number] = r; });
      lines.forEach((line) => {
        // The memo numbers each remark "N. "; the list numbers them itself.
        const number = /^(\d+)\. /.exec(line);
        const remark = line.replace(/^\d+\. /, '');
        const li = document.createElement('li');
        const text = document.createElement('span');
        text.className = 'remark';
        text.textContent = remark;
        li.append(text);
        const places = number ? placesList(records[Number(number[1])]) : null;
        if (places) li.append(' ', places.toggle);
        const row = anchorOf(remark);
        if (row) {
          const a = document.createElement('a');
          a.className = 'howto';
          a.href = '/guide#' + row.anchor;
          a.target = '_blank';
          a.rel = 'noopener';
          a.textContent = 'что делать';
          li.append(' ', a);
          if (row.tip) {
            const tip = document.createElement('p');
            tip.className = 'tip';
            tip.textContent = row.tip;
            li.append(tip);
          }
        }
        if (places) li.append(places.list);
        $('remarks').append(li);
      });
    }
    lastText = memo.join('\n') + '\n';
    lastSaved = savedHead(result.file || '', kindCaptions[kind] || kind, new Date()) + lastText;
    lastName = (result.file || 'remarks').replace(/\.[^.]*$/, '') + '-замечания.txt';
    $('annotated').hidden = result.outcome !== 'remarks';
    $('actions').hidden = false;
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const kind = selectedKind();
    if (!kind) { showMessage('Укажите вид работы', false); return; }
    if (!chosen) { showMessage('Укажите (перетащите) файл формата docx или pdf', false); return; }
    const body = new FormData();
    body.append('file', chosen, chosen.name);
    checkButton.disabled = true;
    $('busy').hidden = false;
    try {
      const r = await fetch('/api/check?kind=' + encodeURIComponent(kind), { method: 'POST', body });
      let answer = null;
      try { answer = await r.json(); } catch (notJson) { answer = null; }
      lastChecked = { file: chosen, kind };
      if (r.ok && answer && answer.outcome) showResult(kind, answer);
      else if (!r.ok && answer && answer.message) showMessage(answer.message, true);
      else showMessage(statusMessage(r.status), true);
    } catch (err) {
      showMessage('Не удалось связаться с сервисом проверки.', true);
    } finally {
      $('busy').hidden = true;
      update();
    }
  });

  $('copy').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(lastText);
      $('copied').textContent = 'Скопировано.';
    } catch (err) {
      // Without a secure origin the clipboard is closed. The older way copies the memo as it is,
      // without the links to the guide; failing that, the text is selected for the user.
      const area = document.createElement('textarea');
      area.value = lastText;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed'; area.style.left = '-9999px';
      document.body.append(area);
      area.select();
      let copied = false;
      try { copied = document.execCommand('copy'); } catch (old) { copied = false; }
      area.remove();
      if (copied) { $('copied').textContent = 'Скопировано.'; return; }
      const range = document.createRange();
      range.selectNodeContents($('result'));
      const sel = window.getSelection();
      sel.removeAllRanges(); sel.addRange(range);
      $('copied').textContent = 'Текст выделен: нажмите Ctrl+C.';
    }
  });
  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url; a.download = name;
    document.body.append(a); a.click(); a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
  $('save').addEventListener('click', () => {
    download(new Blob([lastSaved], { type: 'text/plain;charset=utf-8' }), lastName);
  });
  // The copy is made anew from the same file: the service keeps nothing of the check it answered.
  // A failure is told beside the buttons, so that the remarks stay in view.
  $('annotated').addEventListener('click', async () => {
    const button = $('annotated'), status = $('copied');
    const fail = (text) => { status.textContent = text; status.className = 'error'; };
    const body = new FormData();
    body.append('file', lastChecked.file, lastChecked.file.name);
    button.disabled = true;
    status.className = '';
    status.textContent = 'Готовится копия…';
    try {
      const r = await fetch('/api/check?annotate=1&kind=' + encodeURIComponent(lastChecked.kind),
        { method: 'POST', body });
      const type = r.headers.get('Content-Type') || '';
      if (r.ok && type.startsWith('multipart/form-data')) {
        const copy = (await r.formData()).get('copy');
        if (copy) { download(copy, copy.name); status.textContent = ''; return; }
      }
      let answer = null;
      try { answer = await r.json(); } catch (notJson) { answer = null; }
      if (!r.ok && answer && answer.message) fail(answer.message);
      else if (r.ok) fail('Копию с замечаниями сделать не удалось.');
      else fail(statusMessage(r.status));
    } catch (err) {
      fail('Не удалось связаться с сервисом проверки.');
    } finally {
      button.disabled = false;
    }
  });
})();
