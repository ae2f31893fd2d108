// Live: messages as they arrive, newest on top, in a virtualised list of up to 20,000 rows. Pause
// holds new rows back (counted on the button); the filters (label, tail, flight, text) apply to the
// rows kept and to those that arrive, and live in the address so a filtered view can be shared.
import * as api from './api.js';
import { el } from './format.js';
import { LiveSocket } from './live_socket.js';
import { fillRow, openMessage, rowsHead } from './message_view.js';
import { VirtualList } from './virtual_list.js';

export const kScrollback = 20000;
const kFields = ['label', 'tail', 'flight', 'text'];

// The rows kept, oldest first, and the filtered view over them drawn newest first.
export class LiveRows {
  constructor(capacity = kScrollback) {
    this.capacity = capacity;
    this.all = [];
    this.view = [];
    this.hits = new Set();
    this.filters = {};
  }

  matches(m) {
    const f = this.filters;
    const has = (value, wanted) => !wanted || (value ?? '').toUpperCase().includes(wanted.toUpperCase());
    return (!f.label || (m.label ?? '').toUpperCase() === f.label.toUpperCase()) &&
      has(m.tail ?? m.icao, f.tail) && has(m.flight, f.flight) && has(m.text, f.text);
  }

  setFilters(filters) {
    this.filters = filters;
    this.view = this.all.filter((m) => this.matches(m));
  }

  // Adds messages (oldest first); returns how many of them the view shows.
  add(messages) {
    let shown = 0;
    for (const m of messages) {
      this.all.push(m);
      if (this.matches(m)) {
        this.view.push(m);
        ++shown;
      }
    }
    // Trimmed in steps of a quarter, so the cost per message stays constant.
    if (this.all.length > this.capacity * 1.25) {
      const dropped = this.all.splice(0, this.all.length - this.capacity);
      const oldest = dropped[dropped.length - 1];
      const cut = this.view.indexOf(oldest);
      if (cut >= 0) this.view.splice(0, cut + 1);
      else this.view = this.view.filter((m) => this.all.includes(m));
    }
    return shown;
  }

  get length() {
    return this.view.length;
  }

  at(index) {
    return this.view[this.view.length - 1 - index];
  }
}

export async function render(main) {
  const params = new URLSearchParams(location.search);
  const rows = new LiveRows();
  const filters = Object.fromEntries(kFields.map((k) => [k, params.get(k) ?? '']));
  rows.setFilters(filters);

  const form = el('form', { class: 'bar', role: 'search', 'aria-label': 'Filter the live messages' });
  for (const k of kFields) {
    const input = el('input', { name: k, value: filters[k], size: k === 'text' ? 16 : 8, autocomplete: 'off' });
    form.append(el('label', { class: 'field' }, k[0].toUpperCase() + k.slice(1), input));
  }
  const pause = el('button', { type: 'button', id: 'pause', 'aria-pressed': 'false', text: 'Pause' });
  const counter = el('span', { class: 'muted', id: 'live-count', 'aria-live': 'polite' });
  const state = el('span', { class: 'muted', id: 'live-state', text: 'Connecting…' });
  form.append(pause, counter, state);
  const viewport = el('div', { class: 'viewport', id: 'live-list', 'aria-label': 'Messages, newest first' });
  main.append(el('section', { class: 'live-page' }, el('h1', { text: 'Live messages' }), form, rowsHead(), viewport));

  const list = new VirtualList(viewport, {
    fill: (row, m) => fillRow(row, m, { hit: rows.hits.has(m.id) }),
    open: (m) => m && openMessage(m),
  });
  list.setItems(rows);
  const showCount = () => {
    counter.textContent = `${rows.length.toLocaleString('en-GB')} shown` +
      (paused.length ? `, ${paused.length.toLocaleString('en-GB')} waiting` : '');
  };

  form.addEventListener('input', () => {
    for (const k of kFields) filters[k] = form.elements[k].value.trim();
    const q = new URLSearchParams(Object.entries(filters).filter(([, v]) => v));
    history.replaceState(null, '', q.toString() ? `/?${q}` : '/');
    rows.setFilters({ ...filters });
    list.invalidate();
    showCount();
  });
  form.addEventListener('submit', (e) => e.preventDefault());

  let paused = [];
  let isPaused = false;
  let incoming = [];
  let flushing = false;
  const flush = () => {
    flushing = false;
    const shown = rows.add(incoming);
    incoming = [];
    if (shown) list.prepended(shown);
    showCount();
  };
  const arrive = (m) => {
    if (isPaused) {
      paused.push(m);
      pause.textContent = `Resume (${paused.length.toLocaleString('en-GB')} new)`;
      return;
    }
    incoming.push(m);
    if (!flushing) {
      flushing = true;
      requestAnimationFrame(flush);
    }
  };
  pause.addEventListener('click', () => {
    isPaused = !isPaused;
    pause.setAttribute('aria-pressed', String(isPaused));
    pause.textContent = isPaused ? 'Resume' : 'Pause';
    if (!isPaused) {
      const held = paused;
      paused = [];
      held.forEach(arrive);
    }
    showCount();
  });

  // The latest messages of the archive first, so the page is never empty on a quiet channel.
  try {
    const [recent, hits] = await Promise.all([api.messages({ limit: 200 }), api.alertHits({ limit: 200 })]);
    for (const h of hits) rows.hits.add(h.message_id);
    rows.add(recent.messages.slice().reverse());
    list.invalidate();
  } catch (e) {
    state.textContent = `History not available: ${e.message}`;
  }
  const known = new Set(rows.all.map((m) => m.id));
  showCount();

  new LiveSocket({
    message: (m) => {
      if (m.id !== undefined && known.has(m.id)) return;
      arrive(m);
    },
    hit: (h) => {
      rows.hits.add(h.message_id ?? h.message?.id);
      list.invalidate();
    },
    state: (connected) => {
      state.textContent = connected ? 'Live' : 'Disconnected, reconnecting…';
      state.className = connected ? 'muted' : 'error';
    },
  });
}
