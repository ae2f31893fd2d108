// Aircraft: /aircraft lists the aircraft heard (sortable by last seen, count, tail), and
// /aircraft/<tail or address> shows one: its flights, OOOI times, decoded positions on a small map
// and its messages, newest first.
import * as api from './api.js';
import { el, formatCount, timeElement, toMillis } from './format.js';
import { fillRow, openMessage, rowsHead } from './message_view.js';
import { createMap } from './map_layers.js';
import { drawPositions, normalisePosition } from './page_map.js';

const kSorts = {
  last: { name: 'Last seen', key: (a) => Number(a.last_seen) || 0, descending: true },
  count: { name: 'Messages', key: (a) => Number(a.count) || 0, descending: true },
  tail: { name: 'Tail', key: (a) => a.tail || a.icao || '', descending: false },
};

export function sortAircraft(list, sort) {
  const { key, descending } = kSorts[sort] ?? kSorts.last;
  const sign = descending ? -1 : 1;
  return list.slice().sort((a, b) => {
    const x = key(a);
    const y = key(b);
    return (x < y ? -1 : x > y ? 1 : 0) * sign;
  });
}

async function renderList(main) {
  const params = new URLSearchParams(location.search);
  let sort = kSorts[params.get('sort')] ? params.get('sort') : 'last';
  const days = Number(params.get('days')) || 7;
  const from = Math.floor(Date.now() / 1000) - days * 86400;
  const list = await api.aircraft({ from });
  const table = el('table', { id: 'aircraft-table' });
  const head = el('tr');
  const body = el('tbody');
  const columns = [['tail', 'Tail'], [null, 'Address'], [null, 'Last flight'], ['count', 'Messages'],
    [null, 'First seen (UTC)'], ['last', 'Last seen (UTC)'], [null, 'Last position']];
  for (const [key, name] of columns) {
    const th = el('th', { scope: 'col' });
    if (key) {
      const b = el('button', { type: 'button', text: name });
      b.addEventListener('click', () => {
        sort = key;
        history.replaceState(null, '', `/aircraft?sort=${key}${days !== 7 ? `&days=${days}` : ''}`);
        draw();
      });
      th.append(b);
      th.dataset.sort = key;
    } else {
      th.textContent = name;
    }
    head.append(th);
  }
  const draw = () => {
    for (const th of head.children) {
      th.setAttribute('aria-sort', th.dataset.sort === sort ? (kSorts[sort].descending ? 'descending' : 'ascending') : 'none');
    }
    body.textContent = '';
    for (const a of sortAircraft(list, sort)) {
      const key = a.tail || a.icao;
      const p = a.position;
      body.append(el('tr', {},
        el('td', {}, el('a', { href: `/aircraft/${encodeURIComponent(key)}`, text: a.tail || '—' })),
        el('td', { text: a.icao ?? '' }),
        el('td', { text: a.flight ?? '' }),
        el('td', { text: formatCount(Number(a.count)) }),
        el('td', {}, timeElement(Number(a.first_seen))),
        el('td', {}, timeElement(Number(a.last_seen))),
        el('td', { text: p ? `${Number(p.lat).toFixed(2)}, ${Number(p.lon).toFixed(2)}` : '' })));
    }
  };
  table.append(el('thead', {}, head), body);
  draw();
  main.append(el('h1', { text: `Aircraft heard in the last ${days} days` }),
    el('p', { class: 'muted', text: `${formatCount(list.length)} aircraft.` }), el('div', { class: 'table-wrap' }, table));
}

// OOOI times (out, off, on, in) and flights out of an aircraft's messages.
export function timelineOf(messages) {
  const flights = new Map();
  const oooi = [];
  for (const m of messages) {
    const t = toMillis(m.timestamp);
    if (m.flight) {
      const f = flights.get(m.flight) ?? { flight: m.flight, first: t, last: t, count: 0 };
      f.first = Math.min(f.first, t);
      f.last = Math.max(f.last, t);
      ++f.count;
      flights.set(m.flight, f);
    }
    const d = m.decoded ?? {};
    for (const [field, name] of [['out_time', 'Out'], ['off_time', 'Off'], ['on_time', 'On'], ['in_time', 'In']]) {
      if (d[field]) oooi.push({ name, time: d[field], flight: m.flight ?? '', at: t, id: m.id });
    }
  }
  return { flights: [...flights.values()].sort((a, b) => b.last - a.last), oooi };
}

async function renderOne(main, key) {
  main.append(el('h1', { text: `Aircraft ${key}` }));
  const first = await api.aircraftMessages(key, undefined, 500);
  const messages = first.messages;
  const { flights, oooi } = timelineOf(messages);
  const flightList = el('ul', { class: 'plain' }, ...flights.map((f) => el('li', {},
    el('b', { text: f.flight }), timeElement(f.first), '–', timeElement(f.last), el('span', { class: 'muted', text: `${f.count} messages` }))));
  const oooiTable = el('table', {}, el('tbody', {}, ...oooi.slice(0, 40).map((o) => el('tr', {},
    el('th', { scope: 'row', text: o.name }), el('td', { text: `${o.time} UTC` }), el('td', { text: o.flight }),
    el('td', {}, timeElement(o.at))))));
  const mapBox = el('div', { class: 'map small', id: 'aircraft-map', role: 'region', 'aria-label': 'Positions of this aircraft' });
  main.append(el('div', { class: 'grid2' },
    el('section', { class: 'card' }, el('h2', { text: 'Flights' }), flights.length ? flightList : el('p', { class: 'muted', text: 'No flight number heard.' })),
    el('section', { class: 'card' }, el('h2', { text: 'Out, off, on, in' }), oooi.length ? oooiTable : el('p', { class: 'muted', text: 'No OOOI report heard.' })),
    el('section', { class: 'card' }, el('h2', { text: 'Decoded positions' }), mapBox)));

  const rows = el('div', { class: 'results', role: 'list', id: 'aircraft-messages' });
  const more = el('button', { type: 'button', class: first.next ? '' : 'hidden', text: 'More' });
  main.append(el('h2', { text: 'Messages' }), rowsHead(), rows, more);
  const add = (list) => {
    for (const m of list) {
      const row = fillRow(el('div', { role: 'listitem', tabindex: '0' }), m);
      row.item = m;
      rows.append(row);
    }
  };
  add(messages);
  let cursor = first.next;
  more.addEventListener('click', async () => {
    const page = await api.aircraftMessages(key, cursor, 200);
    add(page.messages);
    cursor = page.next;
    more.classList.toggle('hidden', !cursor);
  });
  const open = (e) => {
    const row = e.target.closest('.msg-row');
    if (row && (e.type === 'click' || e.key === 'Enter')) openMessage(row.item);
  };
  rows.addEventListener('click', open);
  rows.addEventListener('keydown', open);

  const positions = messages.map((m) => m.decoded?.position &&
    normalisePosition({ ...m.decoded.position, timestamp: m.timestamp, tail: m.tail, flight: m.flight,
      altitude_ft: m.decoded.altitude_ft, id: m.id })).filter(Boolean);
  const view = await createMap(mapBox, { airports: false });
  const drawn = drawPositions(view, positions);
  if (drawn.bounds.length) view.map.fitBounds(drawn.bounds, { padding: [20, 20], maxZoom: 6, animate: false });
}

export async function render(main) {
  const rest = decodeURIComponent(location.pathname.replace(/^\/aircraft\/?/, '')).replace(/\/$/, '');
  if (rest) await renderOne(main, rest);
  else await renderList(main);
}
