// Search: the archive's messages by full text and fields, newest first, matches marked, one page
// at a time by cursor ("More"), and the whole result exported as JSON lines or CSV. The query is
// the address: /search?q=&tail=&flight=&label=&from=&to= (from and to in seconds since the epoch).
import * as api from './api.js';
import { el, queryTerms, secondsToUtcInput, toCsv, toJsonLines, utcInputToSeconds } from './format.js';
import { fillRow, openMessage, rowsHead } from './message_view.js';

const kFields = ['q', 'tail', 'flight', 'label'];
const kExportLimit = 100000;
const kPage = 100;

function download(name, type, text) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = el('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export async function render(main) {
  const params = new URLSearchParams(location.search);
  const form = el('form', { class: 'bar', role: 'search', 'aria-label': 'Search the archive' });
  const labels = { q: 'Text (words, prefix*)', tail: 'Tail', flight: 'Flight', label: 'Label' };
  for (const k of kFields) {
    form.append(el('label', { class: 'field' }, labels[k],
      el('input', { name: k, value: params.get(k) ?? '', size: k === 'q' ? 22 : 8, type: k === 'q' ? 'search' : 'text' })));
  }
  for (const k of ['from', 'to']) {
    form.append(el('label', { class: 'field' }, `${k === 'from' ? 'From' : 'To'} (UTC)`,
      el('input', { name: k, type: 'datetime-local', value: secondsToUtcInput(params.get(k) ?? '') })));
  }
  form.append(el('button', { class: 'primary', type: 'submit', text: 'Search' }));
  const exportJson = el('button', { type: 'button', text: 'Export JSON lines' });
  const exportCsv = el('button', { type: 'button', text: 'Export CSV' });
  const summary = el('p', { class: 'muted', id: 'search-summary', 'aria-live': 'polite' });
  const results = el('div', { class: 'results', id: 'search-results', role: 'list' });
  const more = el('button', { type: 'button', id: 'search-more', class: 'hidden', text: 'More' });
  main.append(el('h1', { text: 'Search' }), form, el('div', { class: 'bar' }, exportJson, exportCsv, summary),
    rowsHead(), results, more);

  const filters = () => {
    const f = {};
    for (const k of kFields) {
      const v = form.elements[k].value.trim();
      if (v) f[k] = v;
    }
    const from = utcInputToSeconds(form.elements.from.value);
    const to = utcInputToSeconds(form.elements.to.value);
    if (from !== undefined) f.from = from;
    if (to !== undefined) f.to = to;
    return f;
  };

  let cursor = null;
  let shown = 0;
  let current = {};
  const showPage = async (before) => {
    summary.textContent = 'Searching…';
    summary.className = 'muted';
    try {
      const page = await api.messages({ ...current, limit: kPage }, before);
      const terms = queryTerms(current.q).concat([current.tail, current.flight].filter(Boolean));
      for (const m of page.messages) {
        const row = fillRow(el('div', { role: 'listitem', tabindex: '0' }), m, { terms });
        row.item = m;
        results.append(row);
      }
      shown += page.messages.length;
      cursor = page.next;
      more.classList.toggle('hidden', !cursor);
      summary.textContent = shown === 0 ? 'No message matches.'
        : `${shown.toLocaleString('en-GB')} message${shown === 1 ? '' : 's'} shown${cursor ? ', more to come' : ''}.`;
    } catch (e) {
      summary.textContent = e.message;
      summary.className = 'error';
      more.classList.add('hidden');
    }
  };
  const search = () => {
    current = filters();
    const q = new URLSearchParams(current);
    history.replaceState(null, '', `/search${q.toString() ? `?${q}` : ''}`);
    results.textContent = '';
    shown = 0;
    return showPage(undefined);
  };

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    search();
  });
  more.addEventListener('click', () => showPage(cursor));
  const openRow = (e) => {
    const row = e.target.closest('.msg-row');
    if (row && (e.type === 'click' || e.key === 'Enter')) openMessage(row.item);
  };
  results.addEventListener('click', openRow);
  results.addEventListener('keydown', openRow);

  const exportAs = async (kind) => {
    summary.textContent = 'Exporting…';
    const all = await api.allMessages(current, kExportLimit, (n) => {
      summary.textContent = `Exporting… ${n.toLocaleString('en-GB')} messages`;
    });
    if (kind === 'csv') download('zarvex-messages.csv', 'text/csv', toCsv(all));
    else download('zarvex-messages.jsonl', 'application/x-ndjson', toJsonLines(all));
    summary.textContent = `Exported ${all.length.toLocaleString('en-GB')} messages` +
      (all.length >= kExportLimit ? ` (the first ${kExportLimit.toLocaleString('en-GB')})` : '') + '.';
  };
  exportJson.addEventListener('click', () => exportAs('jsonl').catch((e) => { summary.textContent = e.message; }));
  exportCsv.addEventListener('click', () => exportAs('csv').catch((e) => { summary.textContent = e.message; }));

  await search();
}
