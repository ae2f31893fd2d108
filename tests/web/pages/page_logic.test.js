// The pages' logic that needs no browser: the live scrollback, query words, exports, statistics,
// tracks and their drawing, aircraft ordering and flight times, the login's next page and the
// metrics reading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const app = process.env.ZARVEX_PAGES;
const load = (name) => import(pathToFileURL(path.join(app, name)).href);

const { LiveRows } = await load('page_live.js');
const { queryTerms, toCsv, utcText, utcInputToSeconds, secondsToUtcInput, firstLine, flattenDecoded } = await load('format.js');
const { pivot, outputsOf } = await load('page_stats.js');
const { normalisePosition, trackKey, boundsOf } = await load('page_map.js');
const { layoutTracks, PointGrid, mercatorX, mercatorY } = await load('position_layer.js');
const { AlphaRaster, ringMask } = await load('alpha_raster.js');
const { tileHost } = await load('map_layers.js');
const { sortAircraft, timelineOf, clockText } = await load('page_aircraft.js');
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
  const d = normalisePosition({ lat: 5, lon: -6, time: 500, tail: 'U', id: 4 });
  const layout = layoutTracks([a, b, c, d], trackKey);
  assert.deepEqual(layout.points.map((p) => p.id), [2, 1, 3, 4], 'each track in time order');
  assert.deepEqual([...layout.trackEnds], [2, 3, 4]);
  assert.deepEqual([...layout.latest].map((i) => layout.points[i].id), [1, 3, 4], 'the latest of each track');
  assert.deepEqual(boundsOf([a, b, c, d]), [[1, -6], [5, 4]]);
  assert.equal(boundsOf([]), null);
});

test('Web Mercator as the map projects it: 256 pixels for the world, latitudes clamped', () => {
  assert.equal(mercatorX(-180), 0);
  assert.equal(mercatorX(0), 128);
  assert.equal(mercatorY(0), 128);
  assert.ok(Math.abs(mercatorY(85.0511287798)) < 1e-6);
  assert.equal(mercatorY(90), mercatorY(89));
  // Where Leaflet's L.CRS.EPSG3857.latLngToPoint puts these at zoom 0.
  assert.ok(Math.abs(mercatorX(10) - 135.1111111) < 1e-6);
  assert.ok(Math.abs(mercatorY(52.5) - 83.9798890) < 1e-6, String(mercatorY(52.5)));
  assert.ok(Math.abs(mercatorY(-33.9) - 153.6503420) < 1e-6, String(mercatorY(-33.9)));
});

test('the grid finds the same nearest point as a search of every point', () => {
  let seed = 3;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  const count = 3000;
  const xs = new Float32Array(count);
  const ys = new Float32Array(count);
  for (let i = 0; i < count; ++i) {
    // Some points off the canvas on every side, some on top of each other.
    xs[i] = i % 50 === 0 ? xs[i - 1] || 5 : random() * 700 - 50;
    ys[i] = i % 50 === 0 ? ys[i - 1] || 5 : random() * 500 - 50;
  }
  const grid = new PointGrid(16);
  grid.build(xs, ys, count, 600, 400);
  const naive = (x, y, radius) => {
    let best = -1;
    let bestDistance = radius * radius;
    for (let i = 0; i < count; ++i) {
      if (!(xs[i] >= 0 && ys[i] >= 0 && xs[i] < 600 && ys[i] < 400)) continue;
      const d = (xs[i] - x) ** 2 + (ys[i] - y) ** 2;
      if (d < bestDistance || (d === bestDistance && i > best)) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  };
  for (let k = 0; k < 2000; ++k) {
    const x = random() * 620 - 10;
    const y = random() * 420 - 10;
    assert.equal(grid.nearest(x, y, 7), naive(x, y, 7), `at ${x}, ${y}`);
  }
  assert.equal(grid.nearest(xs[50], ys[50], 7), 50, 'of two points in one place, the one drawn last');
  assert.equal(new PointGrid().nearest(3, 3, 7), -1, 'an empty grid finds nothing');
});

test('the raster: a line covers the pixels along it, however far outside its ends lie', () => {
  const raster = new AlphaRaster();
  const make = (w, h) => ({ data: new Uint8ClampedArray(w * h * 4) });
  const alphas = () => Array.from({ length: 40 * 30 }, (_, i) => raster.alphaAt(i));
  raster.reset(40, 30, [10, 20, 30], make);
  // Horizontal through row 10 from far left to far right: every column of row 10 lit, nothing
  // elsewhere (the row below gets no share of the antialiasing here).
  raster.line(-1e7, 10, 1e7, 10, 200);
  for (let x = 0; x < 40; ++x) assert.equal(raster.alphaAt(10 * 40 + x), 200, `column ${x}`);
  assert.equal(alphas().filter((a) => a > 0).length, 40);
  assert.deepEqual([...raster.image.data.slice(4 * 400, 4 * 400 + 4)], [10, 20, 30, 200], 'in the ink');
  raster.reset(40, 30, [10, 20, 30], make);
  // A steep line from (5, -1000) to (7, 1000): one or two pixels a row, near x = 6.
  raster.line(5, -1000, 7, 1000, 255);
  for (let y = 0; y < 30; ++y) {
    const lit = [];
    for (let x = 0; x < 40; ++x) if (raster.alphaAt(y * 40 + x) > 0) lit.push(x);
    assert.ok(lit.length >= 1 && lit.length <= 2 && lit.every((x) => x >= 5 && x <= 7), `row ${y}: ${lit}`);
  }
  raster.reset(40, 30, [10, 20, 30], make);
  raster.line(-50, -50, -10, 100, 255);
  raster.line(100, 5, 200, 5, 255);
  assert.ok(alphas().every((a) => a === 0), 'lines wholly outside leave nothing');
  // Squares cut at the edges; the more opaque shape wins where two overlap.
  raster.square(0, 0, 2, 100);
  raster.square(1, 1, 2, 50);
  assert.equal(raster.alphaAt(0), 100);
  assert.equal(raster.alphaAt(2 * 40 + 2), 50);
  // A stamp cut at the edges, its colour over the ink.
  raster.stamp(Uint8Array.from([0, 0, 0, 255]), 2, 39, 29, [200, 0, 0]);
  assert.deepEqual([...raster.image.data.slice(-4)], [0, 0, 0, 0], 'the part inside the raster is transparent');
  raster.stamp(Uint8Array.from([0, 0, 0, 255]), 2, -1, -1, [200, 0, 0]);
  assert.deepEqual([...raster.image.data.slice(0, 4)], [200, 0, 0, 255]);
  raster.stamp(Uint8Array.from([128]), 1, 1, 1, [200, 0, 0]);
  const [r, g, b, a] = raster.image.data.slice(4 * 41, 4 * 41 + 4);
  // Red at 128/255 over the ink at 100/255: "source over".
  const top = 128 / 255;
  const below = (100 / 255) * (1 - top);
  const expected = [200 * top + 10 * below, 20 * below, 30 * below].map((c) => c / (top + below)).concat((top + below) * 255);
  assert.ok([r, g, b, a].every((c, i) => Math.abs(c - expected[i]) <= 1), `half over the ink: ${[r, g, b, a]}`);
});

test('the ring of the latest position: an opaque edge round a half opaque disc', () => {
  const mask = ringMask(6, 2, 16);
  assert.equal(mask[8 * 16 + 8], 128, 'the middle');
  assert.equal(mask[8 * 16 + 2], 255, 'on the edge');
  assert.equal(mask[0], 0, 'a corner');
});

test('the host a tile URL names, for the attribution', () => {
  assert.equal(tileHost('https://{s}.tile.example.org/{z}/{x}/{y}.png'), '{s}.tile.example.org');
  assert.equal(tileHost('http://10.0.0.2:8080/tiles/{z}/{x}/{y}.png?key=1'), '10.0.0.2:8080');
  assert.equal(tileHost(''), '');
});

test('aircraft order and an aircraft timeline', () => {
  const list = [{ tail: 'B', count: 5, last_seen: 10 }, { tail: 'A', count: 9, last_seen: 5 }, { icao: 'C', count: 1, last_seen: 20 }];
  assert.deepEqual(sortAircraft(list, 'last').map((a) => a.tail ?? a.icao), ['C', 'B', 'A']);
  assert.deepEqual(sortAircraft(list, 'count').map((a) => a.tail ?? a.icao), ['A', 'B', 'C']);
  assert.deepEqual(sortAircraft(list, 'tail').map((a) => a.tail ?? a.icao), ['A', 'B', 'C']);
  // Newest first, as the archive answers: the feed's fields where present, else the decoded
  // record's; of each time the newest message's.
  const flights = timelineOf([
    { id: 6, timestamp: 600, flight: 'F2', gtout: '1402', eta: '1730' },
    { id: 5, timestamp: 500, flight: 'F1', decoded: { type: 'off_report', off_time: '09:16' } },
    { id: 4, timestamp: 400, flight: 'F1', wloff: '0914', decoded: { off_time: '09:14' } },
    { id: 3, timestamp: 300, flight: 'F1', gtout: '0905', decoded: { out_time: '09:04' } },
    { id: 2, timestamp: 200, flight: 'F1', decoded: { in_time: '25:00', on_time: '11:20:31' } },
    { id: 1, timestamp: 50, tail: 'N1' },
  ]);
  assert.deepEqual(flights.map((f) => [f.flight, f.count]), [['F2', 1], ['F1', 4], ['', 1]]);
  const times = (f) => Object.fromEntries(Object.entries(f.times).map(([k, v]) => [k, v.time]));
  assert.deepEqual(times(flights[0]), { out: '14:02', eta: '17:30' });
  assert.deepEqual(times(flights[1]), { out: '09:05', off: '09:16', on: '11:20' });
  assert.equal(flights[1].times.off.id, 5);
  assert.deepEqual(times(flights[2]), {});
  assert.deepEqual(['0914', '09:14', '09:14:30', '2400', '9:14', '', undefined].map(clockText),
    ['09:14', '09:14', '09:14', '', '', '', '']);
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
