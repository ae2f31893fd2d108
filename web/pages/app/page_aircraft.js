// Aircraft: /aircraft lists the aircraft heard (sortable by last seen, count, tail), and
// /aircraft/<tail or address> shows one: its flights, OOOI times, decoded positions on a small map
// and its messages, newest first.
import * as api from './api.js';
import { el, formatCount, localText, timeElement, toMillis, utcText } from './format.js';
import { fillRow, openMessage, rowsHead } from './message_view.js';
import { createMap, tileUrl } from './map_layers.js';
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

// The OOOI times of a flight and its estimated arrival: the feed's fields ("hhmm") and, for a
// message archived without them, the decoded record's ("hh:mm" or "hh:mm:ss").
export const kFlightTimes = [
  { key: 'out', name: 'Out', feed: 'gtout', decoded: 'out_time' },
  { key: 'off', name: 'Off', feed: 'wloff', decoded: 'off_time' },
  { key: 'on', name: 'On', feed: 'wlin', decoded: 'on_time' },
  { key: 'in', name: 'In', feed: 'gtin', decoded: 'in_time' },
  { key: 'eta', name: 'ETA', feed: 'eta', decoded: 'eta' },
];

// "0914" or "09:14" (seconds dropped) as "09:14"; '' for anything else.
export function clockText(value) {
  const m = /^([01]\d|2[0-3]):?([0-5]\d)(?::[0-5]\d)?$/.exec(String(value ?? ''));
  return m ? `${m[1]}:${m[2]}` : '';
}

// The flights of an aircraft's messages, the latest first, each with when it was heard and its
// OOOI times and ETA: of each, the value of the newest message that gives it.
export function timelineOf(messages) {
  const flights = new Map();
  for (const m of messages) {
    const t = toMillis(m.timestamp);
    const name = m.flight || '';
    const f = flights.get(name) ?? { flight: name, first: t, last: t, count: 0, times: {} };
    f.first = Math.min(f.first, t);
    f.last = Math.max(f.last, t);
    ++f.count;
    flights.set(name, f);
    for (const { key, feed, decoded } of kFlightTimes) {
      const value = clockText(m[feed]) || clockText(m.decoded?.[decoded]);
      if (value && !(f.times[key]?.at >= t)) f.times[key] = { time: value, at: t, id: m.id };
    }
  }
  return [...flights.values()].sort((a, b) => b.last - a.last);
}

function flightTable(flights) {
  const cell = (f, key) => {
    const v = f.times[key];
    if (!v) return el('td', { class: 'muted', text: '—' });
    const td = el('td', { text: v.time, 'data-time': key });
    td.title = `reported ${utcText(v.at)} (${localText(v.at)})`;
    return td;
  };
  return el('div', { class: 'table-wrap' }, el('table', { id: 'aircraft-flights' },
    el('caption', { class: 'muted', text: 'OOOI times and ETA as reported (UTC), the latest of each.' }),
    el('thead', {}, el('tr', {}, ...['Flight', 'Heard (UTC)', 'Messages', ...kFlightTimes.map((k) => k.name)]
      .map((h) => el('th', { scope: 'col', text: h })))),
    el('tbody', {}, ...flights.map((f) => el('tr', { 'data-flight': f.flight },
      el('th', { scope: 'row', text: f.flight || 'no flight number' }),
      el('td', {}, timeElement(f.first), ' – ', timeElement(f.last, utcText(f.first).slice(0, 10) !== utcText(f.last).slice(0, 10))),
      el('td', { text: formatCount(f.count) }),
      ...kFlightTimes.map(({ key }) => cell(f, key)))))));
}

async function renderOne(main, key) {
  main.append(el('h1', { text: `Aircraft ${key}` }));
  const first = await api.aircraftMessages(key, undefined, 500);
  const messages = first.messages;
  const flights = timelineOf(messages);
  const mapBox = el('div', { class: 'map small', id: 'aircraft-map', role: 'region', 'aria-label': 'Positions of this aircraft' });
  main.append(el('div', { class: 'grid2' },
    el('section', { class: 'card' }, el('h2', { text: 'Flights' }),
      flights.length ? flightTable(flights) : el('p', { class: 'muted', text: 'No message heard.' })),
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
  const view = await createMap(mapBox, { airports: false, tiles: await tileUrl() });
  drawPositions(view, positions);
}

export async function render(main) {
  const rest = decodeURIComponent(location.pathname.replace(/^\/aircraft\/?/, '')).replace(/\/$/, '');
  if (rest) await renderOne(main, rest);
  else await renderList(main);
}
