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
  const world = await fetchJson('/data/coastline.json');
  const outline = L.layerGroup([
    lines(L, world.coast, { color: themeColour('--muted'), weight: 1 }, renderer),
    lines(L, world.borders, { color: themeColour('--line'), weight: 1, dashArray: '3 3' }, renderer),
  ]);
  outline.addTo(map);
  map.attributionControl.addAttribution('Coastlines: GSHHG');
  overlays['Coastlines (offline)'] = outline;
  if (tiles) overlays['Map tiles'] = tileLayer(L, map, tiles);
  if (airports) {
    const table = await fetchJson('/data/airports.json');
    const group = L.layerGroup(table.map(([icao, name, country, lat, lon]) =>
      L.circleMarker([lat, lon], { renderer, radius: 3, weight: 1, color: themeColour('--accent'), fillOpacity: 0.2 })
        .bindTooltip(`${icao} ${name}${country ? `, ${country}` : ''}`)));
    overlays['Airports'] = group;
  }
  const control = L.control.layers({}, overlays, { collapsed: true }).addTo(map);
  return { map, L, renderer, control, overlays };
}

// The host a tile URL names ("{s}.tile.example"), for the attribution: the setting gives the URL
// alone, and the map must still say whose tiles it shows.
export function tileHost(url) {
  return /^https?:\/\/([^/?#]+)/.exec(url)?.[1] ?? '';
}

// After this many failed tiles and none loaded, the tiles are taken off the map: a station without
// the internet after all would otherwise ask for (and fail on) every tile of every view.
const kTileFailuresBeforeGivingUp = 8;

// The tiles of `url` under the coastlines (the tile pane lies below the overlay pane the coastline
// canvas is in); returns the layer for the layer control. The layer goes on the map once the
// world's one tile of zoom 0 has loaded: where the tile server cannot be reached, the browser
// then reports one failed request instead of one per tile in view.
function tileLayer(L, map, url) {
  const layer = L.tileLayer(url, { maxZoom: 18, attribution: `Map tiles: ${tileHost(url)}` });
  const unavailable = () => map.attributionControl.addAttribution('Map tiles could not be loaded');
  let loaded = 0;
  let failed = 0;
  layer.on('tileload', () => { ++loaded; });
  layer.on('tileerror', () => {
    if (++failed >= kTileFailuresBeforeGivingUp && loaded === 0 && map.hasLayer(layer)) {
      map.removeLayer(layer);
      unavailable();
    }
  });
  const probe = new Image();
  probe.addEventListener('load', () => layer.addTo(map));
  probe.addEventListener('error', unavailable);
  probe.src = L.Util.template(url, { z: 0, x: 0, y: 0, s: 'a', r: '' });
  return layer;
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
