'use strict';
// The page of the check service: the kinds of work come from the service (the same list as the
// window's buttons), the file goes to /api/check, the answer is shown as the window shows it.
(function () {
  const $ = (id) => document.getElementById(id);
  const form = $('form'), fileInput = $('file'), drop = $('drop'), checkButton = $('check');
  let chosen = null;      // the file to check
  let kindCaptions = {};  // name -> caption
  let lastText = '';      // the remarks as plain text, for copying and saving
  let lastName = 'remarks';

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
      set.append(label);
    });
  }).catch(() => { $('kinds-loading').textContent = 'Сервис проверки недоступен.'; });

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
      lines.forEach((line) => {
        // The memo numbers each remark "N. "; the list numbers them itself.
        const li = document.createElement('li');
        li.textContent = line.replace(/^\d+\. /, '');
        $('remarks').append(li);
      });
    }
    lastText = memo.join('\n') + '\n';
    lastName = (result.file || 'remarks').replace(/\.[^.]*$/, '') + '-замечания.txt';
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
      const answer = await r.json();
      if (r.ok) showResult(kind, answer);
      else showMessage(answer.message || ('Ошибка ' + r.status), true);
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
      // Without a secure origin the clipboard is closed; the text is selected for the user instead.
      const range = document.createRange();
      range.selectNodeContents($('result'));
      const sel = window.getSelection();
      sel.removeAllRanges(); sel.addRange(range);
      $('copied').textContent = 'Текст выделен: нажмите Ctrl+C.';
    }
  });
  $('save').addEventListener('click', () => {
    const url = URL.createObjectURL(new Blob([lastText], { type: 'text/plain;charset=utf-8' }));
    const a = document.createElement('a');
    a.href = url; a.download = lastName;
    document.body.append(a); a.click(); a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });
})();
