// Formatting shared by every page: times (UTC shown, local time on hover), label names, text
// highlighting and the export formats. Pure functions, apart from the label table's one fetch.

const pad = (n, width = 2) => String(n).padStart(width, '0');

// A message time as the API gives it (seconds since the epoch, fractions allowed) in milliseconds;
// NaN when it is none.
export function toMillis(time) {
  if (typeof time === 'number') return time * 1000;
  if (typeof time === 'string' && time !== '') {
    const n = Number(time);
    return Number.isFinite(n) ? n * 1000 : Date.parse(time);
  }
  return NaN;
}

// "2026-12-17 09:05:12Z"; with date=false only "09:05:12Z".
export function utcText(millis, date = true) {
  if (!Number.isFinite(millis)) return '';
  const d = new Date(millis);
  const time = `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}Z`;
  if (!date) return time;
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${time}`;
}

export function localText(millis) {
  if (!Number.isFinite(millis)) return '';
  const d = new Date(millis);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())} local`;
}

// A <time> element: UTC text, local time as its title.
export function timeElement(millis, date = true) {
  const t = document.createElement('time');
  if (Number.isFinite(millis)) {
    t.dateTime = new Date(millis).toISOString();
    t.textContent = utcText(millis, date);
    t.title = localText(millis);
  }
  return t;
}

// A value of an <input type="datetime-local">, read as UTC, in seconds; undefined when empty.
export function utcInputToSeconds(value) {
  if (!value) return undefined;
  const ms = Date.parse(value.length === 16 ? `${value}:00Z` : `${value}Z`);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : undefined;
}

export function secondsToUtcInput(seconds) {
  if (seconds === undefined || seconds === '' || !Number.isFinite(Number(seconds))) return '';
  return new Date(Number(seconds) * 1000).toISOString().slice(0, 16);
}

export function firstLine(text) {
  if (!text) return '';
  const trimmed = String(text).replace(/^[\r\n]+/, '');
  const end = trimmed.search(/[\r\n]/);
  return end < 0 ? trimmed : trimmed.slice(0, end);
}

let labelNames = {};
// The label table of the station's built-in reference data, loaded once.
export async function loadLabelNames() {
  try {
    const response = await fetch('/data/labels.json');
    if (response.ok) labelNames = await response.json();
  } catch {
    // The rows then show the label alone.
  }
  return labelNames;
}
export const labelName = (label) => (label && labelNames[label]) || '';

// The words of a full-text query that a row should show marked: quoted phrases and bare words,
// without operators and prefix stars.
export function queryTerms(q) {
  if (!q) return [];
  const terms = [];
  const re = /"([^"]+)"|(\S+)/g;
  let m;
  while ((m = re.exec(q)) !== null) {
    let term = (m[1] ?? m[2]).replace(/[*^()]/g, '').trim();
    if (!term || /^(AND|OR|NOT|NEAR)$/.test(term)) continue;
    term = term.replace(/^[a-z_]+:/i, '');
    if (term) terms.push(term);
  }
  return terms;
}

const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Fills `element` with `text`, every case-insensitive occurrence of a term wrapped in <mark>; the
// text goes in as text nodes, never as markup. A term matches at the start of a word, as the
// archive's prefix search does.
export function highlightInto(element, text, terms) {
  element.textContent = '';
  const value = text ?? '';
  if (!terms.length) {
    element.textContent = value;
    return 0;
  }
  const re = new RegExp(`(?<![\\p{L}\\p{N}])(${terms.map(escapeRegExp).join('|')})`, 'giu');
  let last = 0;
  let marks = 0;
  for (const m of value.matchAll(re)) {
    if (m.index > last) element.append(value.slice(last, m.index));
    const mark = document.createElement('mark');
    mark.textContent = m[0];
    element.append(mark);
    last = m.index + m[0].length;
    ++marks;
  }
  if (last < value.length) element.append(value.slice(last));
  return marks;
}

// The export's columns: the feed's field names.
export const exportColumns = ['id', 'timestamp', 'station_id', 'freq', 'level', 'mode', 'tail', 'icao',
  'flight', 'label', 'sublabel', 'msgno', 'block_id', 'text'];

function csvField(value) {
  if (value === undefined || value === null) return '';
  const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function toCsv(messages) {
  const lines = [exportColumns.join(',')];
  for (const m of messages) lines.push(exportColumns.map((c) => csvField(m[c])).join(','));
  return `${lines.join('\r\n')}\r\n`;
}

export const toJsonLines = (messages) => messages.map((m) => `${JSON.stringify(m)}\n`).join('');

// A decoded record flattened to rows of a table: nested objects as "position.latitude".
export function flattenDecoded(value, prefix = '', rows = []) {
  if (value === null || value === undefined) return rows;
  if (Array.isArray(value)) {
    if (value.every((v) => typeof v !== 'object' || v === null)) {
      rows.push([prefix, value.join(', ')]);
    } else {
      value.forEach((v, i) => flattenDecoded(v, `${prefix}[${i + 1}]`, rows));
    }
  } else if (typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) flattenDecoded(v, prefix ? `${prefix}.${k}` : k, rows);
  } else {
    rows.push([prefix, String(value)]);
  }
  return rows;
}

export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') node.className = v;
    else if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) if (c !== undefined && c !== null) node.append(c);
  return node;
}

export const formatCount = (n) => (Number.isFinite(n) ? n.toLocaleString('en-GB') : '–');
