// The pages' logic that needs no browser: the live scrollback, query words, exports, statistics,
// tracks, aircraft ordering, the login's next page and the metrics reading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const app = process.env.ZARVEX_PAGES;
const load = (name) => import(pathToFileURL(path.join(app, name)).href);

const { LiveRows } = await load('page_live.js');
const { queryTerms, toCsv, utcText, utcInputToSeconds, secondsToUtcInput, firstLine, flattenDecoded } = await load('format.js');
const { pivot, outputsOf } = await load('page_stats.js');
const { normalisePosition, tracksOf } = await load('page_map.js');
const { sortAircraft, timelineOf } = await load('page_aircraft.js');
const { nextPage } = await load('page_login.js');

test('live scrollback keeps the newest rows, in order, under a filter', () => {
  const rows = new LiveRows(100);
  rows.setFilters({ label: 'H1' });
  for (let i = 0; i < 1000; ++i) rows.add([{ id: i, label: i % 3 === 0 ? 'H1' : '5Z', text: `n${i}` }]);
  assert.ok(rows.all.length <= 125 && rows.all.length >= 100);
  assert.equal(rows.all.at(-1).id, 999);
  assert.equal(rows.at(0).id, 999, 'newest on top');
  const ids = rows.view.map((m) => m.id);
  assert.deepEqual(ids, rows.all.filter((m) => m.label === 'H1').map((m) => m.id), 'the view is the filter of what is kept');
  rows.setFilters({ text: 'N99' });
  assert.deepEqual(rows.view.map((m) => m.id).slice(-2), [998, 999].filter((i) => `n${i}`.toUpperCase().includes('N99')));
});

test('a page of 100 messages a second for a minute stays within the scrollback', () => {
  const rows = new LiveRows(20000);
  const started = performance.now();
  for (let s = 0; s < 600; ++s) rows.add(Array.from({ length: 100 }, (_, i) => ({ id: s * 100 + i, label: '5Z' })));
  assert.ok(rows.length <= 25000 && rows.length >= 20000);
  assert.equal(rows.at(0).id, 59999);
  assert.ok(performance.now() - started < 5000);
});

test('query words to mark: phrases, prefixes and columns without the operators', () => {
  assert.deepEqual(queryTerms('"engine fire" AND mayd* NOT text:smoke'), ['engine fire', 'mayd', 'smoke']);
  assert.deepEqual(queryTerms(''), []);
  assert.deepEqual(queryTerms('OR'), []);
});

test('CSV export quotes commas, quotes and line ends, one column per feed field', () => {
  const csv = toCsv([{ id: 7, tail: 'N1', text: 'A, "B"\r\nC', decoded: { x: 1 } }]);
  const [head, row] = csv.split('\r\n');
  assert.ok(head.startsWith('id,timestamp,'));
  assert.ok(row.startsWith('7,'));
  assert.ok(csv.includes('"A, ""B""\r\nC"'));
});

test('times: UTC text and the UTC fields of the forms', () => {
  assert.equal(utcText(Date.UTC(2026, 11, 17, 9, 5, 12)), '2026-12-17 09:05:12Z');
  assert.equal(utcInputToSeconds('2026-12-17T09:05'), Date.UTC(2026, 11, 17, 9, 5) / 1000);
  assert.equal(secondsToUtcInput(Date.UTC(2026, 11, 17, 9, 5) / 1000), '2026-12-17T09:05');
  assert.equal(utcInputToSeconds(''), undefined);
  assert.equal(firstLine('\r\n/FIRST\r\nSECOND'), '/FIRST');
});

test('decoded records flatten to rows', () => {
  assert.deepEqual(flattenDecoded({ type: 'position_report', position: { latitude: 1.5 }, route: [{ name: 'A' }, { name: 'B' }] }),
    [['type', 'position_report'], ['position.latitude', '1.5'], ['route[1].name', 'A'], ['route[2].name', 'B']]);
});

test('statistics: rows to buckets, busiest keys first, the rest as other', () => {
  const hour = 3600000;
  const from = 10 * hour;
  const rows = [];
  for (let k = 0; k < 12; ++k) rows.push({ time: from + hour, key: `L${k}`, accepted: 100 - k, rejected: 0 });
  rows.push({ time: from, key: 'L0', accepted: 5, rejected: 2 });
  const m = pivot(rows, hour, from, from + 3 * hour);
  assert.equal(m.buckets.length, 3);
  assert.equal(m.series.length, 10);
  assert.equal(m.series[0].name, 'L0');
  assert.deepEqual(m.series[0].values, [5, 100, 0]);
  assert.deepEqual(m.series.at(-1), { name: 'other', values: [0, 91 + 90 + 89, 0] });
  assert.deepEqual(m.rejected, [2, 0, 0]);
});

test('per output counts from the metrics text', () => {
  const text = [
    '# TYPE zarvex_output_messages_total counter',
    'zarvex_output_messages_total{output="store",outcome="delivered"} 40',
    'zarvex_output_messages_total{output="store",outcome="missed"} 2',
    'zarvex_output_failing{output="store"} 1',
    'zarvex_output_messages_total{output="a \\"b\\"",outcome="missed"} 3',
  ].join('\n');
  assert.deepEqual(outputsOf(text), [
    { name: 'store', missed: 2, delivered: 40, failing: true },
    { name: 'a "b"', missed: 3, delivered: 0, failing: false },
  ]);
});

test('positions: both forms read, impossible coordinates left out, tracks per flight in time order', () => {
  assert.equal(normalisePosition({ lat: 91, lon: 0, time: 1 }), null);
  assert.equal(normalisePosition({ lat: 'x', lon: 0, time: 1 }), null);
  assert.equal(normalisePosition({ flight: 'X' }), null);
  const decoded = normalisePosition({ latitude: 43.52, longitude: -123.29, timestamp: 10 });
  assert.equal(decoded.time, 10000);
  const a = normalisePosition({ lat: 1, lon: 2, time: 3000, tail: 'T', flight: 'F1', id: 1 });
  const b = normalisePosition({ lat: 1, lon: 3, time: 1000, tail: 'T', flight: 'F1', id: 2 });
  const c = normalisePosition({ lat: 1, lon: 4, time: 2000, tail: 'T', flight: 'F2', id: 3 });
  const tracks = [...tracksOf([a, b, c]).values()];
  assert.equal(tracks.length, 2);
  assert.deepEqual(tracks[0].map((p) => p.id), [2, 1]);
});

test('aircraft order and an aircraft timeline', () => {
  const list = [{ tail: 'B', count: 5, last_seen: 10 }, { tail: 'A', count: 9, last_seen: 5 }, { icao: 'C', count: 1, last_seen: 20 }];
  assert.deepEqual(sortAircraft(list, 'last').map((a) => a.tail ?? a.icao), ['C', 'B', 'A']);
  assert.deepEqual(sortAircraft(list, 'count').map((a) => a.tail ?? a.icao), ['A', 'B', 'C']);
  assert.deepEqual(sortAircraft(list, 'tail').map((a) => a.tail ?? a.icao), ['A', 'B', 'C']);
  const { flights, oooi } = timelineOf([
    { id: 1, timestamp: 100, flight: 'F1', decoded: { out_time: '09:12' } },
    { id: 2, timestamp: 200, flight: 'F1', decoded: { off_time: '09:20' } },
    { id: 3, timestamp: 50, flight: 'F0' },
  ]);
  assert.deepEqual(flights.map((f) => [f.flight, f.count]), [['F1', 2], ['F0', 1]]);
  assert.deepEqual(oooi.map((o) => o.name), ['Out', 'Off']);
});

test('after the login only a page of this site is followed', () => {
  assert.equal(nextPage('?next=/map%3Fhours%3D6'), '/map?hours=6');
  assert.equal(nextPage('?next=//elsewhere.example/'), '/');
  assert.equal(nextPage('?next=https://elsewhere.example/'), '/');
  assert.equal(nextPage(''), '/');
});

test('positions of a range come whole even where one answer cannot hold them', async () => {
  const { positions, kPositionsPerAnswer } = await load('api.js');
  // 25,000 positions in one busy minute and a few elsewhere; an answer holds at most the limit.
  const all = [];
  for (let i = 0; i < 25000; ++i) all.push({ id: i + 1, lat: 50, lon: i / 1000, time: (1000 + (i % 60)) * 1000 });
  all.push({ id: 90001, lat: 1, lon: 1, time: 5000 * 1000 }, { id: 90002, lat: 2, lon: 2, time: 1000 * 1000 });
  let asked = 0;
  globalThis.fetch = async (url) => {
    ++asked;
    const q = new URL(url, 'http://station').searchParams;
    const from = Number(q.get('from')) * 1000;
    const to = Number(q.get('to')) * 1000;
    const list = all.filter((p) => p.time >= from && p.time <= to).slice(0, Number(q.get('limit')));
    return { ok: true, status: 200, headers: { get: () => 'application/json' }, json: async () => ({ positions: list }) };
  };
  const got = await positions(0, 7200);
  assert.equal(got.length, all.length);
  assert.deepEqual(new Set(got.map((p) => p.id)).size, all.length);
  assert.ok(asked < 200, `${asked} requests`);
  assert.equal(kPositionsPerAnswer, 10000);
});
