// A message as a one-line row (Live, search, an aircraft's timeline) and as the dialog that shows
// all of it: raw text, the decoded fields as a table and the station's summary.
import { el, firstLine, flattenDecoded, highlightInto, labelName, timeElement, toMillis } from './format.js';
import * as api from './api.js';

export const hasDecoded = (m) => m.decoded && typeof m.decoded === 'object' && Object.keys(m.decoded).length > 0;

// Fills a row element (reused by the virtual list) with message `m`; `terms` are marked in the
// text, the tail and the flight.
export function fillRow(row, m, { terms = [], hit = false } = {}) {
  row.textContent = '';
  row.className = hit ? 'msg-row hit' : 'msg-row';
  row.dataset.id = m.id ?? '';
  const time = el('span', { class: 'time' });
  const t = timeElement(toMillis(m.timestamp));
  if (t.textContent) {
    const [date, clock] = t.textContent.split(' ');
    t.textContent = '';
    t.append(el('span', { class: 'date', text: `${date} ` }), clock);
  }
  time.append(t);
  const tail = el('span', { class: 'tail' });
  highlightInto(tail, m.tail ?? m.icao ?? '', terms);
  const flight = el('span', { class: 'flight' });
  highlightInto(flight, m.flight ?? '', terms);
  const name = labelName(m.label);
  const label = el('span', { class: 'label', title: name }, el('b', { text: m.label ?? '' }), name ? ` ${name}` : '');
  const marks = el('span', { class: 'marks' });
  if (hasDecoded(m)) marks.append(el('span', { title: 'Decoded content', 'aria-label': 'decoded', text: '◆' }));
  if (hit) marks.append(el('span', { class: 'hit-mark', title: 'Alert hit', 'aria-label': 'alert hit', text: '!' }));
  const first = el('span', { class: 'first' });
  highlightInto(first, firstLine(m.text), terms);
  row.append(time, tail, flight, label, marks, first);
  return row;
}

export function rowsHead() {
  return el('div', { class: 'rows-head', 'aria-hidden': 'true' },
    el('span', { text: 'Time (UTC)' }), el('span', { text: 'Tail' }), el('span', { text: 'Flight' }),
    el('span', { text: 'Label' }), el('span', { text: '' }), el('span', { text: 'Text' }));
}

let dialog;
function ensureDialog() {
  if (dialog) return dialog;
  dialog = el('dialog', { 'aria-labelledby': 'msg-title' });
  document.body.append(dialog);
  return dialog;
}

function fieldTable(rows) {
  const body = el('tbody');
  for (const [k, v] of rows) body.append(el('tr', {}, el('th', { scope: 'row', text: k }), el('td', { text: v })));
  return el('table', {}, body);
}

// Opens the dialog for `m` (a message object, or an id to fetch).
export async function openMessage(m) {
  const d = ensureDialog();
  if (typeof m !== 'object') m = await api.message(m);
  d.textContent = '';
  const close = el('button', { class: 'close', type: 'button', text: 'Close' });
  close.addEventListener('click', () => d.close());
  const millis = toMillis(m.timestamp);
  const fields = [
    ['Tail', m.tail], ['Address', m.icao], ['Flight', m.flight],
    ['Label', m.label ? `${m.label} ${labelName(m.label)}` : ''], ['Sublabel', m.sublabel],
    ['Message number', m.msgno], ['Block', m.block_id], ['Mode', m.mode], ['Frequency', m.freq ? `${m.freq} MHz` : ''],
    ['Level', m.level !== undefined ? `${m.level} dB` : ''], ['Station', m.station_id], ['Id', m.id],
  ].filter(([, v]) => v !== undefined && v !== null && v !== '');
  d.append(close, el('h2', { id: 'msg-title' }, 'Message ', timeElement(millis)), fieldTable(fields),
    el('h2', { text: 'Text' }), el('pre', { text: m.text ?? '' }));
  if (hasDecoded(m)) d.append(el('h2', { text: 'Decoded' }), fieldTable(flattenDecoded(m.decoded)));
  if (m.summary) d.append(el('h2', { text: 'Summary' }), el('pre', { text: m.summary }));
  if (m.tail || m.icao) {
    const key = m.tail || m.icao;
    d.append(el('p', {}, el('a', { href: `/aircraft/${encodeURIComponent(key)}`, text: `All messages of ${key}` })));
  }
  if (!d.open) d.showModal();
  close.focus();
}
