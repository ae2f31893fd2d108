// Map: every position the station decoded in the last N hours (/map?hours=N), a track per flight,
// the latest position of each marked, a click for the message. Drawn on a canvas so that tens of
// thousands of positions stay quick; the reference layers need no internet.
import * as api from './api.js';
import { el, localText, toMillis, utcText } from './format.js';
import { createMap, dotsLayer, tileUrl } from './map_layers.js';
import { openMessage } from './message_view.js';

const kHours = [1, 3, 6, 12, 24, 48, 168];

// A position of /api/positions ({lat, lon, altitude, time in ms, tail, flight, id}) or of a
// message's decoded record ({latitude, longitude} with the message's timestamp in seconds), as
// {lat, lon, time (ms), tail, flight, altitude, id}; null without usable coordinates.
export function normalisePosition(p) {
  const lat = Number(p.lat ?? p.latitude);
  const lon = Number(p.lon ?? p.longitude);
  if (p.lat === undefined && p.latitude === undefined) return null;
  if (!Number.isFinite(lat) || !Number.isFinite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  return {
    lat, lon,
    time: p.timestamp !== undefined ? toMillis(p.timestamp) : Number(p.time),
    tail: p.tail ?? '',
    flight: p.flight ?? '',
    altitude: p.altitude ?? p.altitude_ft,
    id: p.id,
  };
}

// Positions grouped into tracks, one per flight (per aircraft when the flight is unknown), each
// in time order.
export function tracksOf(positions) {
  const tracks = new Map();
  for (const p of positions) {
    const key = `${p.flight || '-'}|${p.tail || '-'}`;
    if (!tracks.has(key)) tracks.set(key, []);
    tracks.get(key).push(p);
  }
  for (const t of tracks.values()) t.sort((a, b) => a.time - b.time);
  return tracks;
}

function describe(p) {
  const who = [p.flight, p.tail].filter(Boolean).join(' / ') || 'unknown aircraft';
  const alt = Number.isFinite(Number(p.altitude)) ? `, ${Number(p.altitude).toLocaleString('en-GB')} ft` : '';
  return `${who}: ${utcText(p.time)} (${localText(p.time)})${alt}`;
}

// Draws `positions` on `view` ({map, L, renderer}); returns the layer group and the bounds.
export function drawPositions(view, positions) {
  const { L, renderer } = view;
  const style = getComputedStyle(document.documentElement);
  const track = style.getPropertyValue('--accent').trim();
  const latest = style.getPropertyValue('--hit').trim();
  const group = L.layerGroup();
  const bounds = [];
  const earlier = [];
  const open = (p) => p.id !== undefined && openMessage(p.id);
  for (const points of tracksOf(positions).values()) {
    if (points.length > 1) {
      L.polyline(points.map((p) => [p.lat, p.lon]), { renderer, color: track, weight: 1.5, opacity: 0.7, interactive: false })
        .addTo(group);
    }
    for (const p of points) bounds.push([p.lat, p.lon]);
    earlier.push(...points.slice(0, -1));
    // The latest position of each track: a marker of its own.
    const p = points[points.length - 1];
    L.circleMarker([p.lat, p.lon], { renderer, radius: 6, weight: 2, color: latest, fillOpacity: 0.8 })
      .bindTooltip(describe(p)).on('click', () => open(p)).addTo(group);
  }
  const Dots = dotsLayer(L, earlier, { colour: track, describe, open });
  new Dots().addTo(group);
  group.addTo(view.map);
  return { group, bounds };
}

export async function render(main) {
  const params = new URLSearchParams(location.search);
  const chosen = Number(params.get('hours'));
  const hours = kHours.includes(chosen) ? chosen : 6;
  const select = el('select', { name: 'hours', id: 'map-hours' },
    ...kHours.map((h) => el('option', { value: h, selected: h === hours, text: h < 48 ? `${h} h` : `${h / 24} days` })));
  const summary = el('span', { class: 'muted', id: 'map-summary', 'aria-live': 'polite' });
  const container = el('div', { class: 'map', id: 'map', role: 'region', 'aria-label': 'Map of decoded positions' });
  main.append(el('h1', { text: 'Map of decoded positions' }),
    el('div', { class: 'bar' }, el('label', { class: 'field' }, 'Last', select), summary), container);

  const view = await createMap(container, { tiles: await tileUrl() });
  // The browser tests find the map here to place the pointer on a position's coordinates.
  container.zarvexMap = view.map;
  let drawn;
  const load = async (h) => {
    summary.textContent = 'Loading…';
    const started = performance.now();
    const to = Math.ceil(Date.now() / 1000) + 1;
    const positions = (await api.positions(to - 1 - h * 3600, to)).map(normalisePosition).filter(Boolean);
    const fetched = performance.now();
    drawn?.group.remove();
    drawn = drawPositions(view, positions);
    if (drawn.bounds.length) view.map.fitBounds(drawn.bounds, { padding: [20, 20], maxZoom: 6, animate: false });
    // Leaflet paints its canvas on the next animation frame: the drawing ends one frame later.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const tracks = tracksOf(positions).size;
    summary.textContent = `${positions.length.toLocaleString('en-GB')} positions, ${tracks} tracks`;
    // What the benchmark reads: positions shown, and the milliseconds to fetch and to draw them.
    container.dataset.positions = String(positions.length);
    container.dataset.fetchMs = String(Math.round(fetched - started));
    container.dataset.drawMs = String(Math.round(performance.now() - fetched));
  };
  select.addEventListener('change', () => {
    const h = Number(select.value);
    history.replaceState(null, '', `/map?hours=${h}`);
    load(h).catch((e) => { summary.textContent = e.message; });
  });
  await load(hours);
}
