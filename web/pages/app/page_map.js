// Map: every position the station decoded in the last N hours (/map?hours=N), a track per flight,
// the latest position of each marked, a click for the message. Drawn on a canvas so that tens of
// thousands of positions stay quick; the reference layers need no internet.
import * as api from './api.js';
import { el, localText, toMillis, utcText } from './format.js';
import { createMap, tileUrl } from './map_layers.js';
import { openMessage } from './message_view.js';
import { layoutTracks, positionLayer } from './position_layer.js';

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

// The track a position belongs to: its flight's, or its aircraft's when the flight is unknown.
export const trackKey = (p) => `${p.flight || '-'}|${p.tail || '-'}`;

function describe(p) {
  const who = [p.flight, p.tail].filter(Boolean).join(' / ') || 'unknown aircraft';
  const alt = Number.isFinite(Number(p.altitude)) ? `, ${Number(p.altitude).toLocaleString('en-GB')} ft` : '';
  return `${who}: ${utcText(p.time)} (${localText(p.time)})${alt}`;
}

// The south-west and north-east corners around `positions`; null when there are none.
export function boundsOf(positions) {
  if (!positions.length) return null;
  let south = 90;
  let west = 180;
  let north = -90;
  let east = -180;
  for (const p of positions) {
    south = Math.min(south, p.lat);
    north = Math.max(north, p.lat);
    west = Math.min(west, p.lon);
    east = Math.max(east, p.lon);
  }
  return [[south, west], [north, east]];
}

// Draws `positions` on `view` ({map, L}), the view first fitted around them (one drawing instead
// of two); returns the layer and the count of tracks.
export function drawPositions(view, positions) {
  const style = getComputedStyle(document.documentElement);
  const layout = layoutTracks(positions, trackKey);
  const bounds = boundsOf(positions);
  if (bounds) view.map.fitBounds(bounds, { padding: [20, 20], maxZoom: 6, animate: false });
  const layer = positionLayer(view.L, layout, {
    trackColour: style.getPropertyValue('--accent').trim(),
    latestColour: style.getPropertyValue('--hit').trim(),
    describe,
    open: (p) => p.id !== undefined && openMessage(p.id),
  });
  layer.addTo(view.map);
  return { layer, tracks: layout.trackEnds.length };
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
    for (const name of ['map-start', 'map-fetched', 'map-drawn', 'map-shown']) performance.clearMarks(name);
    for (const name of ['map-fetch', 'map-draw', 'map-paint']) performance.clearMeasures(name);
    performance.mark('map-start');
    const to = Math.ceil(Date.now() / 1000) + 1;
    const positions = (await api.positions(to - 1 - h * 3600, to)).map(normalisePosition).filter(Boolean);
    performance.mark('map-fetched');
    drawn?.layer.remove();
    drawn = drawPositions(view, positions);
    performance.mark('map-drawn');
    // The canvas reaches the screen with the next frame.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    performance.mark('map-shown');
    summary.textContent = `${positions.length.toLocaleString('en-GB')} positions, ` +
      `${drawn.tracks.toLocaleString('en-GB')} ${drawn.tracks === 1 ? 'track' : 'tracks'}`;
    // What the benchmark reads from the page's performance timeline: fetching (with reading the
    // answers), drawing (laying out and painting the canvas) and up to the frame that shows it.
    const fetchMs = performance.measure('map-fetch', 'map-start', 'map-fetched').duration;
    const drawMs = performance.measure('map-draw', 'map-fetched', 'map-shown').duration;
    performance.measure('map-paint', 'map-fetched', 'map-drawn');
    container.dataset.positions = String(positions.length);
    container.dataset.fetchMs = String(Math.round(fetchMs));
    container.dataset.drawMs = String(Math.round(drawMs));
  };
  select.addEventListener('change', () => {
    const h = Number(select.value);
    history.replaceState(null, '', `/map?hours=${h}`);
    load(h).catch((e) => { summary.textContent = e.message; });
  });
  await load(hours);
}
