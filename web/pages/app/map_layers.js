// The map's pieces shared by /map and an aircraft's page: Leaflet (Debian's, loaded on demand),
// the offline coastline, border and airport layers made at build time, and the optional tile
// layer of the WebMapTiles setting for stations that have the internet.
import * as api from './api.js';
import { el } from './format.js';

let leaflet;
export async function loadLeaflet() {
  if (!leaflet) {
    document.head.append(el('link', { rel: 'stylesheet', href: '/lib/leaflet/leaflet.css' }));
    leaflet = import('/lib/leaflet/leaflet.esm.min.js');
  }
  return leaflet;
}

const fetchJson = async (path) => {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.json();
};

// Coastlines and national borders: [[lon, lat, lon, lat, ...], ...] flattened per line.
function lines(L, flat, style, renderer) {
  const latLngs = flat.map((line) => {
    const points = [];
    for (let i = 0; i + 1 < line.length; i += 2) points.push([line[i + 1], line[i]]);
    return points;
  });
  return L.polyline(latLngs, { ...style, renderer, interactive: false });
}

const themeColour = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();

// A map in `container` with the reference layers; returns {map, L, renderer, control}.
export async function createMap(container, { tiles = '', airports = true } = {}) {
  const L = await loadLeaflet();
  const renderer = L.canvas({ padding: 0.2 });
  const map = L.map(container, { preferCanvas: true, worldCopyJump: true, minZoom: 1, maxZoom: 12 });
  map.attributionControl.setPrefix('');
  map.setView([30, 0], 2);
  const overlays = {};
  const bases = {};
  const world = await fetchJson('/data/coastline.json');
  const outline = L.layerGroup([
    lines(L, world.coast, { color: themeColour('--muted'), weight: 1 }, renderer),
    lines(L, world.borders, { color: themeColour('--line'), weight: 1, dashArray: '3 3' }, renderer),
  ]);
  outline.addTo(map);
  map.attributionControl.addAttribution('Coastlines: GSHHG');
  bases['Coastlines (offline)'] = outline;
  if (tiles) {
    const tileLayer = L.tileLayer(tiles, { maxZoom: 18, attribution: 'Map tiles' });
    bases['Tiles'] = tileLayer;
  }
  if (airports) {
    const table = await fetchJson('/data/airports.json');
    const group = L.layerGroup(table.map(([icao, name, country, lat, lon]) =>
      L.circleMarker([lat, lon], { renderer, radius: 3, weight: 1, color: themeColour('--accent'), fillOpacity: 0.2 })
        .bindTooltip(`${icao} ${name}${country ? `, ${country}` : ''}`)));
    overlays['Airports'] = group;
  }
  const control = L.control.layers(bases, overlays, { collapsed: true }).addTo(map);
  return { map, L, renderer, control, overlays };
}

// The station's map tile URL ("https://tiles.example/{z}/{x}/{y}.png"), when the WebMapTiles
// setting gives one: /api/status carries it as "map_tiles".
export async function tileUrl() {
  try {
    const tiles = (await api.status())?.map_tiles;
    return typeof tiles === 'string' && /^https?:\/\//.test(tiles) ? tiles : '';
  } catch {
    return '';
  }
}
